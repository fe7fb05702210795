function twice(
  return 1
end
