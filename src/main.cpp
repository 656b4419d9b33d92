/*
 * Hands control to run_app, which ends the process itself.
 */
#include "app/run_app.h"

int main() {
  app::run_app();
}
