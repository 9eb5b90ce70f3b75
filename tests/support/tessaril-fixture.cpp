// Placeholder until the fixture command lands.
#include <cstdio>
int main() {
    std::fputs("tessaril-fixture: not built yet\n", stderr);
    return 2;
}
