/*
 * Opens the main window on the start page, maximized, with the add-on script and the navigation
 * policy attached. The result reports only success or the builder's error; the window object
 * itself is not handed on.
 */
#include "app/main_window.h"

#include <string>

#include "app/addon_script.h"
#include "app/navigation_policy.h"
#include "identity.h"

namespace app {
namespace {

shell::Rgba background() {
  constexpr auto rgb = identity::BACKGROUND;
  return shell::Rgba{rgb.red, rgb.green, rgb.blue, 0xFF};
}

}  // namespace

shell::Result<void> setup_main_window(shell::AppHandle app) {
  // The title and a second handle are taken first, because the builder below consumes app.
  std::string title = app.context().package_info.name;
  shell::AppHandle policy_app = app;
  auto window = shell::WindowBuilder(std::move(app), "main", "index.html")
                    .title(std::move(title))
                    .background_color(background())
                    .initialization_script(std::string(addon_script()))
                    .on_navigation(NavigationPolicy(std::move(policy_app)))
                    .inner_size(1440, 900)
                    .min_inner_size(960, 600)
                    .maximized(true)
                    .build();
  if (!window)
    return std::unexpected(window.error());
  return {};
}

}  // namespace app
