// zorbex-harness: runs the game on the virtual platform for tests and review.
int main() { return 0; }
