// The page's buttons for a touch screen: each gives cubewalk the key it stands for, through the
// toolkit's own way for keys (Module.pressKey). They show where the primary pointer is coarse (the
// page says so as it is read), or once a touch arrives; with a mouse and a keyboard the page stays
// as it is.
//
// The walking buttons repeat while held, as a keyboard's auto-repeat does: a first delay, then a
// steady rate; lifting the finger (or losing it off the screen) stops at once. Fullscreen and quit
// act once, on the tap's click, where the browser allows fullscreen.
(function () {
  var kFirstRepeatMs = 500;
  var kRepeatMs = 40;
  var body = document.body;

  function showControls() {
    if (body.classList.contains('touch')) return;
    body.classList.add('touch');
    if (body.dataset.exitStatus === undefined && body.dataset.graphicsLost === undefined) {
      say(usage.touch);
    }
  }
  window.addEventListener('touchstart', showControls, {passive: true});
  window.addEventListener('pointerdown', function (event) {
    if (event.pointerType === 'touch') showControls();
  });

  function press(key) {
    if (Module && Module.pressKey) Module.pressKey(key);
  }

  document.querySelectorAll('#controls button').forEach(function (button) {
    var key = button.dataset.key;
    // A long press would open the browser's menu or select the label instead.
    button.addEventListener('contextmenu', function (event) {
      event.preventDefault();
    });
    if (button.dataset.once !== undefined) {
      button.addEventListener('click', function () {
        press(key);
      });
      return;
    }
    var timer = 0;
    var stop = function () {
      clearTimeout(timer);
      timer = 0;
    };
    var repeat = function () {
      press(key);
      timer = setTimeout(repeat, kRepeatMs);
    };
    button.addEventListener('pointerdown', function (event) {
      if (event.button !== 0) return;
      event.preventDefault();
      button.setPointerCapture(event.pointerId);
      stop();
      press(key);
      timer = setTimeout(repeat, kFirstRepeatMs);
    });
    ['pointerup', 'pointercancel', 'lostpointercapture'].forEach(function (type) {
      button.addEventListener(type, stop);
    });
    // Enter or space on the focused button, or a screen reader's activation: one step.
    button.addEventListener('click', function (event) {
      if (event.detail === 0) press(key);
    });
  });
})();
