-- The games installed through the Steam client, found by reading Steam's own library files and
-- launched through its steam://rungameid/ links. The list is kept in plugin storage and looked
-- at again after the configured interval, never more than once a minute.

local CACHE_KEY = "steam-games-v2"
local RETRY_SECONDS = 60
local MAX_ITEMS = 512
local EXCLUDED_PROGRAM_WORDS = { "unins", "setup", "install", "redist" }
local SEPARATOR = package.config:sub(1, 1)

local games = {}
local candidates = {}
local last_refresh = 0
local last_attempt = 0
local interval = 600

local function join(base, child)
  local last = base:sub(-1)
  if last == "\\" or last == "/" then
    return base .. child
  end
  return base .. SEPARATOR .. child
end

-- Appends the non-empty paths not yet listed; paths compare in lower case.
local function add_path(list, seen, path)
  if type(path) ~= "string" or path == "" then
    return
  end
  local key = path:lower()
  if not seen[key] then
    seen[key] = true
    list[#list + 1] = path
  end
end

local function collapse_backslashes(text)
  return (text:gsub("\\\\", "\\"))
end

local function steam_roots()
  local roots = {}
  if SEPARATOR == "\\" then
    for _, name in ipairs({ "PROGRAMFILES(X86)", "PROGRAMFILES", "LOCALAPPDATA" }) do
      local value = vemra.env(name)
      if value and value ~= "" then
        roots[#roots + 1] = join(value, "Steam")
      end
    end
  else
    local home = vemra.env("HOME")
    if home and home ~= "" then
      roots[#roots + 1] = join(home, ".steam/steam")
      roots[#roots + 1] = join(home, ".local/share/Steam")
    end
  end
  return roots
end

local function library_folders()
  local libraries, seen = {}, {}
  for _, root in ipairs(steam_roots()) do
    add_path(libraries, seen, root)
    local vdf = vemra.fs_read_text(join(join(root, "steamapps"), "libraryfolders.vdf"))
    if vdf then
      for path in vdf:gmatch('"path"%s+"([^"]+)"') do
        add_path(libraries, seen, collapse_backslashes(path))
      end
    end
  end
  return libraries
end

local function acf_value(text, key)
  local value = text:match('"' .. key .. '"%s+"([^"]*)"')
  if value == nil or value == "" then
    return nil
  end
  return collapse_backslashes(value)
end

local function is_game_program(name)
  local lower = name:lower()
  if lower:sub(-4) ~= ".exe" then
    return false
  end
  for _, word in ipairs(EXCLUDED_PROGRAM_WORDS) do
    if lower:find(word, 1, true) then
      return false
    end
  end
  return true
end

-- The largest program in the game folder or up to two folder levels below it.
local function main_program(folder)
  local best, best_size = nil, -1
  local function walk(path, depth)
    for _, entry in ipairs(vemra.fs_list(path)) do
      if entry.is_dir then
        if depth < 2 then
          walk(entry.path, depth + 1)
        end
      elseif is_game_program(entry.name) and entry.size > best_size then
        best, best_size = entry.path, entry.size
      end
    end
  end
  walk(folder, 0)
  return best
end

local function find_artwork(libraries, by_appid)
  local images, noted, seen_caches = {}, {}, {}
  local caches = {}
  for _, library in ipairs(libraries) do
    add_path(caches, seen_caches, join(join(library, "appcache"), "librarycache"))
  end
  for _, cache in ipairs(caches) do
    for _, entry in ipairs(vemra.fs_list(cache)) do
      local lower = entry.name:lower()
      if entry.is_dir then
        if by_appid[lower] then
          noted[#noted + 1] = { appid = lower, path = entry.path }
        end
      else
        local appid = lower:match("^(%d+)_icon%.png$") or lower:match("^(%d+)_icon%.jpg$")
        if appid and by_appid[appid] and not images[appid] then
          images[appid] = entry.path
        end
      end
    end
  end
  for _, folder in ipairs(noted) do
    if not images[folder.appid] then
      for _, entry in ipairs(vemra.fs_list(folder.path)) do
        local lower = entry.name:lower()
        if not entry.is_dir and (lower:match("^%x+%.jpg$") or lower:match("^%x+%.png$")) then
          images[folder.appid] = entry.path
          break
        end
      end
    end
  end
  return images
end

-- Any error of a file function ends the whole discovery, so a half-read library never replaces
-- the list in use.
local function discover()
  local libraries = library_folders()
  local found, by_appid = {}, {}
  for _, library in ipairs(libraries) do
    local steamapps = join(library, "steamapps")
    for _, entry in ipairs(vemra.fs_list(steamapps)) do
      local appid = entry.name:match("^appmanifest_(%d+)%.acf$")
      if appid and not entry.is_dir then
        local text = vemra.fs_read_text(entry.path)
        if text then
          local name = acf_value(text, "name")
          local installdir = acf_value(text, "installdir")
          if name and installdir and appid ~= "228980" and not by_appid[appid]
              and not name:lower():find("redistributable", 1, true) then
            local game = {
              id = "steam-" .. appid,
              title = name,
              category = "game",
              subtitle = "Steam",
              aliases = {},
              technical = { appid },
              appid = appid,
              target = "steam://rungameid/" .. appid,
              ranking_bias = 0,
            }
            local program = main_program(join(join(steamapps, "common"), installdir))
            if program then
              game.icon = { type = "system", target = program }
            end
            found[#found + 1] = game
            by_appid[appid] = game
          end
        end
      end
    end
  end
  for appid, path in pairs(find_artwork(libraries, by_appid)) do
    by_appid[appid].icon = { type = "file", path = path }
  end
  return found
end

-- Older cache records kept the app id in aliases or only in the item id.
local function rebuild_candidates()
  local kept = {}
  candidates = {}
  for _, game in ipairs(games) do
    if type(game) == "table" then
      local appid = game.appid
      if type(appid) ~= "string" and type(game.aliases) == "table" then
        appid = game.aliases[1]
      end
      if type(appid) ~= "string" and type(game.id) == "string" then
        appid = game.id:match("^steam%-(%d+)$")
      end
      if type(appid) ~= "string" then
        appid = nil
      end
      game.appid = appid
      game.aliases = {}
      game.technical = { appid }
      kept[#kept + 1] = game
      candidates[#candidates + 1] = { type(game.title) == "string" and game.title or "", appid }
    end
  end
  games = kept
end

local function settle_interval(context)
  local preferences = type(context) == "table" and context.preferences or nil
  if type(preferences) ~= "table" then
    return
  end
  local minutes = tonumber(preferences.refresh_minutes)
  if minutes == nil or minutes ~= minutes then
    return
  end
  interval = math.floor(math.min(math.max(minutes, 1), 1440)) * 60
end

local function refresh_due(now)
  return (now - last_refresh >= interval or last_refresh > now)
    and (now - last_attempt >= RETRY_SECONDS or last_attempt > now)
end

local function refresh(now)
  last_attempt = now
  local ok, found = pcall(discover)
  if not ok then
    return
  end
  games = found
  rebuild_candidates()
  last_refresh = now
  pcall(vemra.storage_write, CACHE_KEY, { saved_at = now, games = games })
end

vemra.on("initialize", function(context)
  settle_interval(context)
  local ok, stored = pcall(vemra.storage_read, CACHE_KEY)
  if ok and type(stored) == "table" and type(stored.games) == "table" and type(stored.saved_at) == "number" then
    games = stored.games
    rebuild_candidates()
    last_refresh = stored.saved_at
  end
  local now = os.time()
  if refresh_due(now) then
    refresh(now)
  end
end)

vemra.on("query", function(query, context)
  context = type(context) == "table" and context or {}
  settle_interval(context)
  local now = os.time()
  if refresh_due(now) then
    refresh(now)
  end
  local items = {}
  local needle = query:lower()
  -- A reply of more items than the host reads fails whole, so a short query over a large
  -- library answers the first matches only.
  local limit = MAX_ITEMS
  if type(context.limit) == "number" and context.limit < limit then
    limit = context.limit
  end
  -- Listing every game for an empty query would drown the favourites and recent items.
  if needle ~= "" then
    for _, index in ipairs(vemra.fuzzy_filter(candidates, needle)) do
      if #items >= limit then
        break
      end
      items[#items + 1] = vemra.result(games[index])
    end
  end
  return { request_id = context.request_id, items = items }
end)
