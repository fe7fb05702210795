setAutoWait(-1, 900);
print("squirrel:" + getAutoWait() + " " + getMode() + " " + setAuto(1) + " " + getMode() + " " + getFontStyle() + "|");
