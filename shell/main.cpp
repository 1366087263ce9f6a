// Entry point of the runner.
int GameMainEntry(int argc, char** argv);

int main(int argc, char** argv) { return GameMainEntry(argc, argv); }
