// Where the update checker sends its request.
//
// The update server's base address (scheme, host and optional port, without a final '/') is the build
// setting ORLIT_UPDATE_SERVER. The environment variable of the same name replaces it at run time when it is
// set and not empty, so that tests and demonstrations can point the checker at a server of their own; an
// empty variable counts as unset, since an empty base address could reach no server at all.
#pragma once

#include <string>

// The base address to use now, after the rule above.
//   unset ORLIT_UPDATE_SERVER                           -> the build setting
//   ORLIT_UPDATE_SERVER=""                              -> the build setting
//   ORLIT_UPDATE_SERVER="http://127.0.0.1:8000"         -> "http://127.0.0.1:8000"
std::string getUpdateServerBaseAddress();
