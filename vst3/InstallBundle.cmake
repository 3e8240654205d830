# Copies the bundle into the user's VST 3 folder, replacing an older copy:
#   cmake -DBUNDLE=<path to Vandrel.vst3> -P InstallBundle.cmake
set(target "$ENV{HOME}/.vst3")
file(REMOVE_RECURSE "${target}/Vandrel.vst3")
file(COPY "${BUNDLE}" DESTINATION "${target}")
message(STATUS "Installed ${target}/Vandrel.vst3")
