# Copies a plug-in bundle into a folder of the user's home, replacing an older copy:
#   cmake -DBUNDLE=<path to the bundle> -DFOLDER=<folder under $HOME, .vst3 or .lv2> -P InstallUserBundle.cmake
set(target "$ENV{HOME}/${FOLDER}")
get_filename_component(name "${BUNDLE}" NAME)
file(REMOVE_RECURSE "${target}/${name}")
file(COPY "${BUNDLE}" DESTINATION "${target}")
message(STATUS "Installed ${target}/${name}")
