// A unit of a library's user that includes one header (BOUNDARY_HEADER) and nothing else.
#include BOUNDARY_HEADER
