# orlit_update_server_problem(<address> <out-var>): sets <out-var> to why the update server's base address
# <address> cannot be built in, or to the empty text when it can. The update check speaks HTTPS to every
# host but a loopback one (127.0.0.0/8, ::1, localhost), where plain HTTP stays for tests and the demo: over
# plain HTTP anyone on the network path reads the installation's identifiers and can answer in the server's
# place, with answers that Qt reads without bound (orlit/update/updateServerAddress.h). The plug-in refuses
# such an address at run time as well; here a build never carries one. Only the dotted form of a loopback
# IPv4 address is taken here; other spellings of an address are refused.
function(orlit_update_server_problem address out_var)
    set(accepted "accepted are https:// addresses, and http:// to 127.0.0.0/8, ::1 or localhost")
    if(NOT address MATCHES "^([A-Za-z][A-Za-z0-9+.-]*)://([^/?#]*)([^?#]*)$")
        set(${out_var} "\"${address}\" is no http:// or https:// base address; ${accepted}" PARENT_SCOPE)
        return()
    endif()
    string(TOLOWER "${CMAKE_MATCH_1}" scheme)
    set(authority "${CMAKE_MATCH_2}")
    string(REGEX REPLACE "^.*@" "" host_and_port "${authority}")
    if(host_and_port MATCHES "^\\[([^]]*)\\]")
        set(host "${CMAKE_MATCH_1}")
    else()
        string(REGEX REPLACE ":[0-9]*$" "" host "${host_and_port}")
    endif()
    string(TOLOWER "${host}" host)
    if(host STREQUAL "" OR NOT scheme MATCHES "^https?$")
        set(${out_var} "\"${address}\" is no http:// or https:// base address; ${accepted}" PARENT_SCOPE)
    elseif(scheme STREQUAL "http" AND NOT host STREQUAL "localhost" AND NOT host STREQUAL "::1"
           AND NOT host MATCHES "^127\\.[0-9]+\\.[0-9]+\\.[0-9]+$")
        string(CONCAT problem "\"${address}\" is plain HTTP to a host that is not loopback, which would send "
                              "the installation's identifiers in clear text; ${accepted}")
        set(${out_var} "${problem}" PARENT_SCOPE)
    else()
        set(${out_var} "" PARENT_SCOPE)
    endif()
endfunction()
