-- A small checker for the test scripts: each check prints on failure, and
-- finish() ends the script with exit code 1 if any failed.
local M = { failures = 0 }

function M.equal(name, actual, expected)
  if actual ~= expected then
    M.failures = M.failures + 1
    print(string.format("FAILED %s: got %s (%s), expected %s (%s)", name, tostring(actual), type(actual),
      tostring(expected), type(expected)))
  end
end

-- fn must raise exactly the error text message.
function M.raises(name, message, fn, ...)
  local ok, err = pcall(fn, ...)
  M.equal(name .. " raises", ok, false)
  M.equal(name .. " message", err, message)
end

function M.finish()
  if M.failures > 0 then
    print(M.failures .. " check(s) failed")
    os.exit(1)
  end
  print("all checks passed")
end

return M
