# Build settings: fixed at build time, compiled into one generated header.
set(QUORVEL_IDENTITY_HOST "127.0.0.1" CACHE STRING "Host name of the identity server")
set(QUORVEL_IDENTITY_SERVER_NAME "identity.quorvel.test" CACHE STRING "Name on the identity server's certificate")
set(QUORVEL_IDENTITY_PORT 9500)
set(QUORVEL_DEV_PKI_DIR "${CMAKE_BINARY_DIR}/dev-pki" CACHE PATH "Where the development CA and server certificate are generated")
set(QUORVEL_CA_FILE "${QUORVEL_DEV_PKI_DIR}/ca.crt" CACHE FILEPATH "Certificate authority the console trusts (copied into the bundle)")
set(QUORVEL_MANIFEST_URL "https://127.0.0.1:9443/manifest.json" CACHE STRING "Address of the signed release manifest")
set(QUORVEL_MANIFEST_KEY_APPS_1 "REPLACE_WITH_APPS_1_ED25519_PUBLIC_KEY_BASE64" CACHE STRING "Base64 Ed25519 public key trusted for release manifests")
set(QUORVEL_BUILD_NUMBER 10 CACHE STRING "Build number of this console build")

# A development release key, made in the build folder and trusted by this build: for the
# demo's update and the end-to-end test of the updater (tools/release/publish-release.sh).
option(QUORVEL_DEV_RELEASE_KEY "Trust a development release key made in the build folder" OFF)
set(QUORVEL_DEV_RELEASE_DIR "${CMAKE_BINARY_DIR}/dev-release")
if(QUORVEL_DEV_RELEASE_KEY)
  execute_process(
    COMMAND bash "${CMAKE_CURRENT_SOURCE_DIR}/tools/release/make-dev-release-key.sh" "${QUORVEL_DEV_RELEASE_DIR}"
    OUTPUT_VARIABLE _dev_release_public OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE _dev_release_rc)
  if(NOT _dev_release_rc EQUAL 0)
    message(FATAL_ERROR "Could not make the development release key in ${QUORVEL_DEV_RELEASE_DIR}")
  endif()
  set(QUORVEL_MANIFEST_KEY_APPS_1 "${_dev_release_public}" CACHE STRING "Base64 Ed25519 public key trusted for release manifests" FORCE)
endif()

# The development CA and server certificate live only in the build folder.
if(QUORVEL_CA_FILE STREQUAL "${QUORVEL_DEV_PKI_DIR}/ca.crt" AND NOT EXISTS "${QUORVEL_CA_FILE}")
  execute_process(
    COMMAND bash "${CMAKE_CURRENT_SOURCE_DIR}/tools/make-dev-certs.sh" "${QUORVEL_DEV_PKI_DIR}" "${QUORVEL_IDENTITY_SERVER_NAME}"
    RESULT_VARIABLE _certs_rc)
  if(NOT _certs_rc EQUAL 0)
    message(FATAL_ERROR "Could not make the development certificates in ${QUORVEL_DEV_PKI_DIR}")
  endif()
endif()
