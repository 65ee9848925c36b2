// The program that compiles the test programs' shared precompiled header
// (cmake/ModelTesting.cmake).
int main() { return 0; }
