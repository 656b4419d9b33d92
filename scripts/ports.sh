# The fixed ports of the builds whose page or portal point at local stand-ins, decided here only.
# Sourced by scripts/test.sh and bench/run.sh; each may be overridden from the environment, e.g.
# when another checkout's tests hold the defaults:
#   PELVAN_TEST_SERVICE_PORT  the service mocks of the test build (tests/mocks/serve.mjs)
#   PELVAN_TEST_PORTAL_PORT   the local TLS portal of the test build (portal_window_test)
#   PELVAN_BENCH_MOCK_PORT    the service mocks of the bench build
export PELVAN_TEST_SERVICE_PORT=${PELVAN_TEST_SERVICE_PORT:-47231}
export PELVAN_TEST_PORTAL_PORT=${PELVAN_TEST_PORTAL_PORT:-47232}
export PELVAN_BENCH_MOCK_PORT=${PELVAN_BENCH_MOCK_PORT:-47811}
