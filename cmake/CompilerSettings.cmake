# Warnings and sanitizers for every target of the project.
add_compile_options(-Wall -Wextra)
if(DOCK_WERROR)
    add_compile_options(-Werror)
endif()

if(DOCK_SANITIZE)
    set(_dock_sanitize_flags -fsanitize=address,undefined -fno-sanitize-recover=undefined
        -fno-omit-frame-pointer)
    add_compile_options(${_dock_sanitize_flags})
    add_link_options(${_dock_sanitize_flags})
endif()

add_compile_definitions(QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_URL_CAST_FROM_STRING
    QT_USE_QSTRINGBUILDER QT_NO_FOREACH)
