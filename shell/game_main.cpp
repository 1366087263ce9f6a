// Start-up of the runner.
int GameMainEntry(int, char**) { return 0; }
