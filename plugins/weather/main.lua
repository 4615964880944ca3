-- Current weather at the computer's network location, as the detail view of one "Weather" row.
-- The row costs nothing to list; only opening its detail asks the web services, and an answer is
-- kept for ten minutes.

local GEOLOCATION_URL = "https://ipapi.co/json/"
local GEOLOCATION_FALLBACK_URL = "https://ipwho.is/"
local FORECAST_URL = "https://api.open-meteo.com/v1/forecast"
local CACHE_SECONDS = 600
local CURRENT_FIELDS = "temperature_2m,relative_humidity_2m,weather_code,wind_speed_10m,wind_direction_10m"

local cache = nil -- { fetched_at = seconds, record = weather record }

local function is_chinese()
  local locale = vemra.locale("current")
  return type(locale) == "string" and locale:sub(1, 2) == "zh"
end

local function pick(zh, english, chinese)
  if zh then
    return chinese
  end
  return english
end

-- A configured base address (scheme and host) replaces a public one, e.g. for a local service.
local function service_url(preferences, key, default, path)
  local base = type(preferences) == "table" and preferences[key] or nil
  if type(base) == "string" and not base:match("^%s*$") then
    return (base:gsub("^%s+", ""):gsub("%s+$", ""):gsub("/+$", "")) .. path
  end
  return default
end

-- Some services send coordinates as text; JSON null counts as missing.
local function is_coordinate(value)
  return type(value) == "number" or (type(value) == "string" and value ~= "")
end

local function has_coordinates(reply)
  return type(reply) == "table" and is_coordinate(reply.latitude) and is_coordinate(reply.longitude)
end

local function number_or_zero(value)
  if type(value) == "number" then
    return value
  end
  return 0
end

local function text_or_nil(value)
  if type(value) == "string" and value ~= "" then
    return value
  end
  return nil
end

local function fetch(preferences, zh)
  local location = vemra.http_get_json(service_url(preferences, "geolocation_base_url", GEOLOCATION_URL, "/json/"))
  if not has_coordinates(location) then
    -- Only an answer without coordinates falls back; a failed request has already raised.
    location = vemra.http_get_json(
      service_url(preferences, "geolocation_fallback_base_url", GEOLOCATION_FALLBACK_URL, "/"))
  end
  if not has_coordinates(location) then
    error("location unavailable")
  end
  local url = service_url(preferences, "forecast_base_url", FORECAST_URL, "/v1/forecast")
    .. "?latitude=" .. tostring(location.latitude)
    .. "&longitude=" .. tostring(location.longitude)
    .. "&current=" .. CURRENT_FIELDS
    .. "&temperature_unit=celsius&wind_speed_unit=kmh&timezone=auto"
  local forecast = vemra.http_get_json(url)
  local current = type(forecast) == "table" and type(forecast.current) == "table" and forecast.current or {}
  return {
    location = text_or_nil(location.city) or text_or_nil(location.region) or text_or_nil(location.country_name)
      or pick(zh, "Current location", "当前位置"),
    temperature = number_or_zero(current.temperature_2m),
    humidity = number_or_zero(current.relative_humidity_2m),
    code = number_or_zero(current.weather_code),
    wind_speed = number_or_zero(current.wind_speed_10m),
    wind_direction = number_or_zero(current.wind_direction_10m),
  }
end

-- WMO weather codes; the first test that holds wins.
local function condition(code, zh)
  if code == 0 then
    return pick(zh, "Clear sky", "晴朗"), "☀"
  elseif code <= 3 then
    return pick(zh, "Cloudy", "多云"), "☁"
  elseif code == 45 or code == 48 then
    return pick(zh, "Fog", "雾"), "〰"
  elseif code <= 57 then
    return pick(zh, "Drizzle", "毛毛雨"), "☂"
  elseif code <= 67 or (code >= 80 and code <= 82) then
    return pick(zh, "Rain", "雨"), "☂"
  elseif code <= 77 then
    return pick(zh, "Snow", "雪"), "❄"
  elseif code >= 95 then
    return pick(zh, "Thunderstorm", "雷暴"), "⚡"
  end
  return pick(zh, "Cloudy", "多云"), "☁"
end

local DIRECTIONS_EN = { "N", "NE", "E", "SE", "S", "SW", "W", "NW" }
local DIRECTIONS_ZH = { "北", "东北", "东", "东南", "南", "西南", "西", "西北" }

local function direction(degrees, zh)
  local index = math.floor((degrees + 22.5) / 45) % 8 -- floored modulo: never negative
  return pick(zh, DIRECTIONS_EN, DIRECTIONS_ZH)[index + 1]
end

vemra.on("query", function(query, context)
  context = type(context) == "table" and context or {}
  local zh = is_chinese()
  local keyword = pick(zh, "weather", "天气")
  local other = pick(zh, "天气", "weather")
  local item = {
    id = "current",
    title = pick(zh, "Weather", "天气"),
    subtitle = pick(zh, "View weather information", "查看天气信息"),
    aliases = { keyword, other },
    category = "other",
    icon = { type = "named", id = "weather" },
    actions = { vemra.action("open_detail") },
  }
  local items = {}
  if query == "" then
    item.visible_when = "empty_query"
    items[1] = vemra.result(item)
  elseif vemra.fuzzy_match(keyword, query) or vemra.fuzzy_match(other, query) then
    items[1] = vemra.result(item)
  end
  return { request_id = context.request_id, items = items }
end)

vemra.on("detail", function(_, context)
  context = type(context) == "table" and context or {}
  local zh = is_chinese()
  local title = pick(zh, "Weather", "天气")
  local now = os.time()
  if cache == nil or now - cache.fetched_at >= CACHE_SECONDS or cache.fetched_at > now then
    local ok, record = pcall(fetch, context.preferences, zh)
    if not ok then
      return {
        request_id = context.request_id,
        detail = { title = title, blocks = { { type = "error", message = pick(zh, "Weather unavailable", "天气信息不可用") } } },
      }
    end
    cache = { fetched_at = now, record = record }
  end
  local record = cache.record
  local text, glyph = condition(record.code, zh)
  return {
    request_id = context.request_id,
    detail = {
      title = title,
      subtitle = record.location,
      source = "Open-Meteo · IP location",
      blocks = {
        { type = "icon", glyph = glyph, color = "primary" },
        { type = "text", text = string.format("%.1f°C  %s", record.temperature, text) },
        { type = "separator" },
        { type = "metric", label = pick(zh, "Humidity", "湿度"), value = string.format("%d%%", math.floor(record.humidity + 0.5)) },
        {
          type = "metric",
          label = pick(zh, "Wind", "风力"),
          value = string.format("%s %.1f km/h", direction(record.wind_direction, zh), record.wind_speed),
        },
      },
    },
  }
end)
