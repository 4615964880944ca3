-- Greeter: the example plugin of docs/plugins.md. "hello" offers a greeting whose detail view is
-- built when it is opened and whose menu has a "Wave" entry; "greet Ada" greets Ada.

local function greeting_name(preferences)
  local name = type(preferences) == "table" and preferences.name or nil
  if type(name) ~= "string" or name == "" then
    return "world"
  end
  return name
end

vemra.on("query", function(query, context)
  local items = {}
  if context.command_id == "greet" then
    -- The trigger word is taken off: for "greet Ada" the query is "Ada".
    items[1] = vemra.result({
      id = "typed",
      title = "Hello, " .. query .. "!",
      subtitle = "Greeter",
      actions = { vemra.action("open_detail") },
    })
  elseif query ~= "" and vemra.fuzzy_match("hello", query) then
    items[1] = vemra.result({
      id = "hello",
      title = "Hello, " .. greeting_name(context.preferences) .. "!",
      subtitle = "Greeter",
      aliases = { "hello" },
      actions = { vemra.action("open_detail") },
      context_actions = { { id = "wave", title = "Wave" } },
    })
    items[2] = vemra.result({
      id = "more",
      title = "More about the greeter",
      subtitle = "Greeter",
      aliases = { "hello" },
      actions = { vemra.action("open_detail") },
    })
  end
  return { request_id = context.request_id, items = items }
end)

vemra.on("detail", function(item_id, context)
  -- The whole result id arrives here ("plugin:greeter:more"), not the item's own id ("more").
  local own = item_id:match("^plugin:greeter:(.*)$") or item_id
  return {
    request_id = context.request_id,
    detail = {
      title = "Greeter",
      subtitle = item_id,
      blocks = {
        { type = "text", text = "This view was built when you opened it." },
        { type = "separator" },
        { type = "metric", label = "Item", value = own },
        { type = "metric", label = "Language", value = context.locale },
      },
    },
  }
end)

vemra.on("execute", function(item_id, action_id, context)
  -- Here the item id is the item's own ("hello"), and the action id that of the menu entry.
  if action_id ~= "wave" then
    return { request_id = context.request_id, error = { code = "unknown_action", message = action_id } }
  end
  return {
    request_id = context.request_id,
    title = "Waved at " .. greeting_name(context.preferences),
    subtitle = item_id,
  }
end)
