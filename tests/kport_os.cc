// The product's port compiled once more, under the name kport_os, for the
// fault seam (kport_fault.cc) to pass its calls on to.
#define kport kport_os
#include NICKSYS_PORT_SOURCE_FILE
