# dock_install_component(<plugin id> <output variable>)
# The install component (one Debian package each) of what belongs to an applet:
# "org.deepin.ds.dock.tunebead" gives "tunebead".
function(dock_install_component id out)
    string(REGEX REPLACE "^.*\\." "" component "${id}")
    set(${out} "${component}" PARENT_SCOPE)
endfunction()

# dock_use_private_libraries(<target> <install dir>)
# Lets the installed <target> find the stand-in libraries in their private folder, relative to
# where it is installed, so an install anywhere (a DESTDIR too) finds its own copies.
function(dock_use_private_libraries target install_dir)
    get_property(standins GLOBAL PROPERTY DOCK_STANDIN_LIBRARIES)
    if(NOT standins)
        return()
    endif()
    file(RELATIVE_PATH relative "/${install_dir}" "/${DOCK_PRIVATE_LIB_INSTALL_DIR}")
    if(relative STREQUAL "")
        set(runpath "$ORIGIN")
    else()
        set(runpath "$ORIGIN/${relative}")
    endif()
    set_target_properties(${target} PROPERTIES INSTALL_RPATH "${runpath}")
endfunction()

# Installs a DConfig descriptor and stages a copy in the build tree, so tests load the very
# file the package installs (DSG_DATA_DIRS=<build>/dsg).
function(dock_install_dconfig file)
    get_filename_component(name "${file}" NAME)
    get_filename_component(id "${file}" NAME_WLE)
    dock_install_component(${id} component)
    configure_file("${file}" "${DOCK_DSG_STAGING_DIR}/configs/org.deepin.dde.shell/${name}" COPYONLY)
    install(FILES "${file}" DESTINATION "${DOCK_DCONFIG_INSTALL_DIR}" COMPONENT ${component})
endfunction()

# Adds every listed subdirectory that has a CMakeLists.txt yet.
function(dock_add_existing_subdirectories)
    foreach(dir IN LISTS ARGN)
        if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt")
            add_subdirectory(${dir})
        endif()
    endforeach()
endfunction()
