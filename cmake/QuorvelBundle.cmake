# Lays the console out as a macOS-style bundle on every platform:
#   Quorvel.app/Contents/Info.plist
#   Quorvel.app/Contents/MacOS/Quorvel
#   Quorvel.app/Contents/Frameworks/libQuorvelApp.so (or .dylib)
#   Quorvel.app/Contents/Resources/assets/veltrin-ca.crt
set(QUORVEL_BUNDLE_DIR "${CMAKE_BINARY_DIR}/Quorvel.app/Contents")

function(quorvel_bundle_executable target)
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME Quorvel
    RUNTIME_OUTPUT_DIRECTORY "${QUORVEL_BUNDLE_DIR}/MacOS"
    BUILD_RPATH "$ORIGIN/../Frameworks"
    INSTALL_RPATH "$ORIGIN/../Frameworks")
  configure_file("${CMAKE_SOURCE_DIR}/bundle/Info.plist.in" "${QUORVEL_BUNDLE_DIR}/Info.plist" @ONLY)
  configure_file("${QUORVEL_CA_FILE}" "${QUORVEL_BUNDLE_DIR}/Resources/assets/veltrin-ca.crt" COPYONLY)
endfunction()

function(quorvel_bundle_library target)
  set_target_properties(${target} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY "${QUORVEL_BUNDLE_DIR}/Frameworks")
endfunction()
