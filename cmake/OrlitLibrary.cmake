# orlit_export_library(target): installs the static library with the OrlitTargets export set, under the
# exported name orlit::<name without the orlit_ prefix> (orlit_core becomes orlit::core, as inside the build).
function(orlit_export_library target)
    string(REGEX REPLACE "^orlit_" "" export_name ${target})
    set_target_properties(${target} PROPERTIES EXPORT_NAME ${export_name})
    set_property(GLOBAL APPEND PROPERTY ORLIT_EXPORTED_LIBRARIES ${target})
endfunction()
