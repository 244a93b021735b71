// The stand-in start page, embedded while the front end has not been built: it names its
// window and shows the login window once loaded, as the real start page does.
(function () {
  "use strict";
  const bridge = window.__VARNIK__;
  const label = bridge ? bridge.label : "";
  document.getElementById("window-label").textContent = label;
  document.body.dataset.window = label;
  if (bridge && label === "login") {
    bridge.window("show").catch(function (error) {
      console.error(error);
    });
  }
})();
