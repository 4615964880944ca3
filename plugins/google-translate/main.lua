-- Translates the text typed after "gt " through the translation service's web endpoint.
-- Everything a session remembers (languages, open menu) lives in the session state the host
-- hands back with each query; the plugin itself keeps nothing between calls.

local GOOGLE_TRANSLATE_URL = "https://translate-pa.googleapis.com/v1/translateHtml"
local TRANSLATE_PATH = "/v1/translateHtml"
-- The build writes the deployment's key here; left empty, only a key from the preference works.
local DEFAULT_GOOGLE_API_KEY = ""
local ICON = { type = "resource", path = "icons/google-translate.svg" }

-- code, English name, Chinese name; the menu order
local LANGUAGES = {
  { "AUTO", "Auto detect", "自动检测" },
  { "zh-Hans", "Chinese (Simplified)", "简体中文" },
  { "zh-Hant", "Chinese (Traditional)", "繁体中文" },
  { "en", "English", "英语" },
  { "ja", "Japanese", "日语" },
  { "ko", "Korean", "韩语" },
  { "fr", "French", "法语" },
  { "de", "German", "德语" },
  { "es", "Spanish", "西班牙语" },
  { "pt", "Portuguese", "葡萄牙语" },
  { "ru", "Russian", "俄语" },
  { "it", "Italian", "意大利语" },
  { "ar", "Arabic", "阿拉伯语" },
  { "hi", "Hindi", "印地语" },
  { "th", "Thai", "泰语" },
  { "vi", "Vietnamese", "越南语" },
  { "id", "Indonesian", "印尼语" },
  { "tr", "Turkish", "土耳其语" },
  { "pl", "Polish", "波兰语" },
  { "cs", "Czech", "捷克语" },
  { "nl", "Dutch", "荷兰语" },
  { "ms", "Malay", "马来语" },
  { "fil", "Filipino", "菲律宾语" },
  { "km", "Khmer", "高棉语" },
  { "my", "Burmese", "缅甸语" },
  { "fa", "Persian", "波斯语" },
  { "gu", "Gujarati", "古吉拉特语" },
  { "ur", "Urdu", "乌尔都语" },
  { "te", "Telugu", "泰卢固语" },
  { "mr", "Marathi", "马拉地语" },
  { "he", "Hebrew", "希伯来语" },
  { "bn", "Bengali", "孟加拉语" },
  { "ta", "Tamil", "泰米尔语" },
  { "uk", "Ukrainian", "乌克兰语" },
  { "bo", "Tibetan", "藏语" },
  { "kk", "Kazakh", "哈萨克语" },
  { "mn", "Mongolian", "蒙古语" },
  { "ug", "Uyghur", "维吾尔语" },
  { "yue", "Cantonese", "粤语" },
}

local LANGUAGE_BY_CODE = {}
for _, language in ipairs(LANGUAGES) do
  LANGUAGE_BY_CODE[language[1]] = language
end

local function pick(zh, english, chinese)
  if zh then
    return chinese
  end
  return english
end

local function is_blank(text)
  return text:match("^%s*$") ~= nil
end

local function trim(text)
  return (text:gsub("^%s+", ""):gsub("%s+$", ""))
end

local function normalize_code(code)
  local c = code:lower():gsub("_", "-")
  if c == "zh" or c == "zh-cn" or c == "zh-sg" or c == "zh-hans" then
    return "zh-hans"
  end
  if c == "zh-tw" or c == "zh-hk" or c == "zh-mo" or c == "zh-hant" or c == "zh-tr" then
    return "zh-hant"
  end
  if c == "tl" then
    return "fil"
  end
  return (c:match("^[^-]*"))
end

local SERVICE_CODES = { AUTO = "auto", ["zh-Hans"] = "zh-CN", ["zh-Hant"] = "zh-TW", fil = "tl" }

local function service_code(code)
  return SERVICE_CODES[code] or code
end

-- The service's idea of the source language, in the codes the menu uses.
local function shown_code(reported)
  if type(reported) ~= "string" then
    return "AUTO"
  end
  local n = normalize_code(reported)
  if n == "zh-hans" then
    return "zh-Hans"
  end
  if n == "zh-hant" then
    return "zh-Hant"
  end
  return n
end

local function locale_target(locale)
  local l = locale:lower():gsub("_", "-")
  if l:sub(1, 2) == "zh" then
    if l:find("hant", 1, true) or l:find("tw", 1, true) or l:find("hk", 1, true) or l:find("mo", 1, true) then
      return "zh-Hant"
    end
    return "zh-Hans"
  end
  local prefix = l:match("^[^-]*")
  if LANGUAGE_BY_CODE[prefix] then
    return prefix
  end
  return "en"
end

-- Where a translation goes when source and destination would be the same language.
local function alternate_target(code)
  if normalize_code(code) == "en" then
    return "zh-Hans"
  end
  return "en"
end

-- kind is "source" or "target": "AUTO" reads differently on each side.
local function language_name(code, kind, zh)
  if code == "AUTO" then
    if kind == "target" then
      return pick(zh, "Auto select", "自动选择")
    end
    return pick(zh, "Auto detect", "自动检测")
  end
  local language = LANGUAGE_BY_CODE[code]
  if language then
    return pick(zh, language[2], language[3])
  end
  return code
end

local function api_key(preferences)
  local key = type(preferences) == "table" and preferences.google_api_key or nil
  key = type(key) == "string" and trim(key) or ""
  if key == "" then
    key = DEFAULT_GOOGLE_API_KEY
  end
  return key
end

-- A configured base address (scheme and host) replaces the public one, e.g. for a local service.
local function endpoint(preferences)
  local base = type(preferences) == "table" and preferences.translate_base_url or nil
  if type(base) == "string" and not is_blank(base) then
    return (trim(base):gsub("/+$", "")) .. TRANSLATE_PATH
  end
  return GOOGLE_TRANSLATE_URL
end

-- One request; returns ok, the translation (or the message that takes its place), the reported
-- source language.
local function request(text, from, to, preferences, zh)
  local failed = pick(zh, "Google Translate request failed: ", "Google 翻译请求失败：")
  local key = api_key(preferences)
  if key == "" then
    return false, failed .. pick(zh, "no API key is configured", "未配置 API 密钥")
  end
  local body = { { { text }, service_code(from), service_code(to) }, "wt_lib" }
  local headers = { ["Content-Type"] = "application/json+protobuf", ["X-Goog-API-Key"] = key }
  local ok, reply = pcall(vemra.http_post_json, endpoint(preferences), body, headers)
  if not ok then
    return false, failed .. tostring(reply)
  end
  local pieces = {}
  local first = type(reply) == "table" and reply[1] or nil
  if type(first) == "table" then
    for _, piece in ipairs(first) do
      if type(piece) == "string" then
        pieces[#pieces + 1] = piece
      elseif type(piece) == "table" and type(piece[1]) == "string" then
        pieces[#pieces + 1] = piece[1]
      end
    end
  elseif type(first) == "string" then
    pieces[1] = first
  end
  if #pieces == 0 then
    return false, pick(zh, "Google Translate returned no translation.", "Google 翻译没有返回译文。")
  end
  local reported = nil
  if type(reply[2]) == "table" then
    reported = shown_code(reply[2][1])
  end
  return true, table.concat(pieces), reported
end

-- Returns the text to show, the detected source language and the destination actually used
-- (either may be nil when no request was made).
local function translate(text, source, target, locale, preferences, zh)
  if is_blank(text) then
    return pick(zh, "Enter text to translate.", "输入要翻译的内容。"), nil, nil
  end
  local automatic = target == "AUTO"
  local destination = automatic and locale_target(locale) or target
  if automatic and source ~= "AUTO" and normalize_code(source) == normalize_code(destination) then
    destination = alternate_target(destination)
  end
  local ok, translation, reported = request(text, source, destination, preferences, zh)
  if not ok then
    return translation, nil, destination
  end
  local detected = source
  if source == "AUTO" then
    detected = reported or "AUTO"
  end
  if automatic and source == "AUTO" and detected ~= "AUTO"
      and normalize_code(detected) == normalize_code(destination) then
    -- The text already is in the interface language: show it in the other main language.
    destination = alternate_target(destination)
    ok, translation = request(text, "AUTO", destination, preferences, zh)
  end
  return translation, detected, destination
end

local function entry_item(query, zh)
  local translator = pick(zh, "Google Translate", "谷歌翻译")
  local blank = is_blank(query)
  local item = {
    id = "entry",
    category = "other",
    command_id = "translate",
    session_entry = true,
  }
  if blank then
    item.title = translator
    item.subtitle = pick(zh, "Enter text to translate", "输入文本开始翻译")
    item.ranking_bias = 0
    item.visible_when = "empty_query"
  else
    item.title = pick(zh, "Search with Google Translate for ", "用谷歌翻译搜索 ") .. '"' .. query .. '"'
    item.subtitle = pick(zh, "Google translation", "谷歌翻译文本")
    item.ranking_bias = -1000
    item.visible_when = "always"
  end
  return vemra.result(item)
end

local function language_menu(kind, selected, query, menu_query, zh)
  local ordered = { LANGUAGE_BY_CODE[selected] or { selected, selected, selected } }
  for _, language in ipairs(LANGUAGES) do
    if language[1] ~= selected then
      ordered[#ordered + 1] = language
    end
  end
  -- The first query after opening still holds the text being translated: list everything.
  local show_all = query == menu_query or is_blank(query)
  local needle = trim(query)
  local items = {}
  for _, language in ipairs(ordered) do
    local code, english, chinese = language[1], language[2], language[3]
    local name = language_name(code, kind, zh)
    local listed = show_all
      or vemra.fuzzy_match(name, needle)
      or vemra.fuzzy_match(code, needle)
      or vemra.fuzzy_match(chinese, needle)
      or vemra.fuzzy_match(english, needle)
    if listed then
      local is_selected = code == selected
      local item = {
        id = kind .. "-" .. code,
        title = is_selected and ("✓ " .. name) or name,
        subtitle = is_selected and (code .. " · " .. pick(zh, "Current", "当前选择")) or code,
        aliases = { code, english, chinese },
        category = "other",
        ranking_bias = is_selected and 30 or 0,
        session_updates = { [kind] = code, menu = "", menu_query = "" },
      }
      items[#items + 1] = vemra.result(item)
    end
  end
  return items
end

-- The row that opens the language menu of its kind; the query is kept to show the full menu first.
local function menu_opener(kind, title, subtitle, query)
  return vemra.result({
    id = kind,
    title = title,
    subtitle = subtitle,
    category = "other",
    session_updates = { menu = kind, menu_query = query },
  })
end

local function session_items(query, state, locale, preferences, zh)
  local source = type(state.source) == "string" and state.source or "AUTO"
  local target = type(state.target) == "string" and state.target or "AUTO"
  local menu = state.menu
  if menu == "source" or menu == "target" then
    local selected = menu == "source" and source or target
    local menu_query = type(state.menu_query) == "string" and state.menu_query or ""
    return language_menu(menu, selected, query, menu_query, zh)
  end

  local translator = pick(zh, "Google Translate", "谷歌翻译")
  local translation, detected, used = translate(query, source, target, locale, preferences, zh)
  local source_label = language_name(detected or source, "source", zh)
  local target_code = target
  if target == "AUTO" then
    target_code = used or locale_target(locale)
  end
  local target_label = language_name(target_code, "target", zh)
  return {
    vemra.result({
      id = "translation",
      title = pick(zh, "Translation", "翻译"),
      subtitle = translator .. " · " .. source_label .. " → " .. target_label,
      category = "other",
      ranking_bias = 20,
      icon = ICON,
      detail = {
        title = translator,
        blocks = { { type = "text", text = translation, color = "primary", copyable = true } },
        scrollable = true,
      },
    }),
    menu_opener("source", pick(zh, "Source language", "源语言"), language_name(source, "source", zh), query),
    menu_opener("target", pick(zh, "Target language", "目标语言"), language_name(target, "target", zh), query),
  }
end

vemra.on("query", function(query, context)
  context = type(context) == "table" and context or {}
  local locale = type(context.locale) == "string" and context.locale or "en"
  local zh = locale:lower():sub(1, 2) == "zh"
  local items
  if context.command_id ~= "translate" then
    items = { entry_item(query, zh) }
  else
    local state = type(context.session) == "table" and context.session or {}
    items = session_items(query, state, locale, context.preferences, zh)
  end
  return { request_id = context.request_id, items = items }
end)
