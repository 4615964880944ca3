.pragma library
.import "texts.js" as LauncherTexts
// The settings window's own texts: [source/English, Simplified Chinese]. The language list and
// its indices are the launcher's; a doubled brace shows as one.
var table = [
    ["Reset", "重置"],
    ["Apply", "应用"],
    ["Add", "添加"],
    ["Remove", "移除"],
    ["Browse", "浏览"],
    ["Press a modifier and key, tap Ctrl twice, or Escape to cancel", "按下修饰键和按键，或快速按两次 Ctrl，按 Esc 取消"],
    ["URL template (include {{query}})", "网址模板（包含 {{query}}）"],
    ["Target path or command", "目标路径或命令"],
    ["Name", "名称"],
    ["Prefix", "前缀"],
    ["Type", "类型"],
    ["URL", "网址"],
    ["Application", "应用程序"],
    ["Command", "命令"],
    ["Mode", "模式"],
    ["Execute", "执行"],
    ["Search", "搜索"],
    ["Panel", "面板"],
    ["Enter runs the typed input directly.", "按 Enter 直接执行当前输入。"],
    ["Enter opens the selected result.", "按 Enter 打开选中的结果。"],
    ["Custom shortcuts have no detail view; Panel behaves like Search.", "自定义快捷项没有详情视图；面板模式与搜索模式相同。"],
    ["Arguments", "参数"],
    ["Input placeholder", "输入框提示文字"],
    ["Description", "描述"],
    ["Save", "保存"],
    ["Cancel", "取消"],
    ["Edit", "编辑"],
    ["Settings", "设置"]
];

var chinese = {};
for (var i = 0; i < table.length; ++i)
    chinese[table[i][0]] = table[i][1];

function language_index(name) {
    return LauncherTexts.language_index(name);
}

function format(text) {
    return text.replace(/\{\{/g, "{").replace(/\}\}/g, "}");
}

function translate(source, index) {
    if (index === 2 && Object.prototype.hasOwnProperty.call(chinese, source))
        return format(chinese[source]);
    return format(source);
}
