// Keeps the library non-empty while a module has no sources yet.
