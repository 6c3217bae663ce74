int vnToolPlaceholder; int main() { return 0; }
