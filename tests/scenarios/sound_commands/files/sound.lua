print("lua:", sd(6, "short.wav", 0, 0, 100, 0, 1, 0), " ", sd_status(6), " ", sd_getFile(6), " ",
      sd_totalSample(6), " ", sd(7, "missing.wav", 0, 0, 100, 0, 1, 0), "|")
