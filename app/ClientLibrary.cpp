// Anchors the client library, so that it builds even before a folder has sources.
namespace larkspur {
int clientLibraryAnchor = 0;
}
