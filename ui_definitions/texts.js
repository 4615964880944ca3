.pragma library
// The window's own texts: [source/English, Simplified Chinese]. Language index 0 is the
// source language, 1 English, 2 Simplified Chinese; a missing cell falls back to the source.
var table = [
    ["Other launch entries", "其他启动入口"],
    ["Add to favorites", "添加到收藏"],
    ["Remove from favorites", "从收藏中移除"],
    ["Open containing folder", "打开所在目录"],
    ["Run as administrator", "以管理员身份运行"],
    ["Copy title", "复制名称"],
    ["Copy path", "复制路径"],
    ["Copy URL", "复制网址"],
    ["All", "全部"],
    ["Application", "应用"],
    ["Game", "游戏"],
    ["Website", "网址"],
    ["Calculator", "计算器"],
    ["Control Panel", "控制面板"],
    ["Document", "文档"],
    ["Bookmark", "书签"],
    ["Window", "窗口"],
    ["Other", "其他"],
    ["See more", "查看更多"],
    ["Preview unavailable", "预览不可用"],
    ["No results", "无结果"],
    ["Loading more...", "正在加载更多..."],
    ["Searching...", "正在搜索..."],
    ["← → Filter     ↑ ↓ Results     Home/End First/Last     Enter/Space/Esc Search",
     "← → 切换分类     ↑ ↓ 返回结果     Home/End 首/末项     Enter/Space/Esc 返回搜索"],
    ["↑ ↓  Navigate     Tab Filter     Enter  Open     Ctrl+M  Context     Esc  Back",
     "↑ ↓  导航     Tab 过滤     Enter  打开     Ctrl+M  菜单     Esc  返回"],
    ["↑ ↓  Navigate     Tab Filter     Enter  Open     Ctrl+M  Context     Esc  Hide",
     "↑ ↓  导航     Tab 过滤     Enter  打开     Ctrl+M  菜单     Esc  隐藏"],
    ["↑ ↓  Navigate     Tab Filter     Enter  Open     Esc  Back",
     "↑ ↓  导航     Tab 过滤     Enter  打开     Esc  返回"],
    ["↑ ↓  Navigate     Tab Filter     Enter  Open     Esc  Hide",
     "↑ ↓  导航     Tab 过滤     Enter  打开     Esc  隐藏"],
    ["Could not open application", "无法打开应用"],
    ["Best match", "最佳匹配"],
    ["Favorites", "收藏"],
    ["Suggestions", "建议"],
    ["Other results", "其他结果"],
    ["Search apps, files, settings, and more", "搜索应用、文件、设置及更多内容"],
    ["Command", "命令"],
    ["Settings", "设置"]
];

var chinese = {};
for (var i = 0; i < table.length; ++i)
    chinese[table[i][0]] = table[i][1];

// Registered language names in index order.
var languages = ["", "en", "zh-CN"];

function language_index(name) {
    return languages.indexOf(name);
}

function translate(source, index) {
    if (index === 2) {
        var t = chinese[source];
        if (t !== undefined && t !== "")
            return t;
    }
    return source;
}

// Caption of a result section; unknown ids are "Other".
var section_captions = {
    "best_match": "Best match", "favorites": "Favorites", "command": "Command",
    "suggestions": "Suggestions", "fallbacks": "Other results", "application": "Application",
    "game": "Game", "website": "Website", "bookmark": "Bookmark", "window": "Window",
    "calculator": "Calculator", "control_panel": "Control Panel", "settings": "Settings",
    "document": "Document"
};

function section_caption_source(id) {
    return Object.prototype.hasOwnProperty.call(section_captions, id) ? section_captions[id] : "Other";
}

// Name of a category chip; unknown kinds are "Other".
var chip_captions = {
    "all": "All", "application": "Application", "game": "Game", "website": "Website",
    "calculator": "Calculator", "control_panel": "Control Panel", "settings": "Settings",
    "document": "Document", "bookmark": "Bookmark", "window": "Window", "command": "Command"
};

function chip_caption_source(kind) {
    return Object.prototype.hasOwnProperty.call(chip_captions, kind) ? chip_captions[kind] : "Other";
}
