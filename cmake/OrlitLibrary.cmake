# orlit_export_library(target): installs the static library with the OrlitTargets export set.
function(orlit_export_library target)
    set_property(GLOBAL APPEND PROPERTY ORLIT_EXPORTED_LIBRARIES ${target})
endfunction()
