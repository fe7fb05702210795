print("bye|")
_G["end"]()
print("never")
