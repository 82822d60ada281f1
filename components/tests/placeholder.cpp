// Defines a global integer that starts at zero and does nothing more.
int x;
