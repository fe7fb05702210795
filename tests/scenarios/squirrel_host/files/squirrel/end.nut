print("bye|");
end();
print("never");
