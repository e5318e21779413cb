// veltrano-viewer: the viewer of single-cell data.
#include "app/shell/ViewerStartup.h"

int main(int argc, char** argv)
{
    return viewerMain(argc, argv);
}
