// zorbex: the game. Reads no command line and no environment.
int main() { return 0; }
