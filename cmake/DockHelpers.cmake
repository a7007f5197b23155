# Installs a DConfig descriptor and stages a copy in the build tree, so tests load the very
# file the package installs (DSG_DATA_DIRS=<build>/dsg).
function(dock_install_dconfig file)
    get_filename_component(name "${file}" NAME)
    configure_file("${file}" "${DOCK_DSG_STAGING_DIR}/configs/org.deepin.dde.shell/${name}" COPYONLY)
    install(FILES "${file}" DESTINATION "${DOCK_DCONFIG_INSTALL_DIR}")
endfunction()

# Adds every listed subdirectory that has a CMakeLists.txt yet.
function(dock_add_existing_subdirectories)
    foreach(dir IN LISTS ARGN)
        if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt")
            add_subdirectory(${dir})
        endif()
    endforeach()
endfunction()
