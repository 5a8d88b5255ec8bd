// Keeps the test-support library non-empty whatever doubles it holds.
namespace larkspur_test {
int supportAnchor = 0;
}
