// The page's toolkit for cubewalk: the canvas as the window, keys, pointer, timers, fullscreen
// and the end of the program, for the GLUT calls the program makes. It draws through the WebGL
// back end in webgl.js.
//
// Emscripten's own GLUT and its GL emulation are not used. Its GLUT lacks glutSolidCube and
// answers window queries that the program relies on in ways of its own; its fixed-function
// emulation samples black from the enabled texture unit that has no texture (desktop GL ignores
// it), prints warnings at start that no build setting removes, and passes a hint on to WebGL
// that WebGL rejects. This layer and fixed_function.cc do exactly what the program asks, print
// nothing, and weigh less.
//
// Window sizes are the page's CSS pixels, as the program sees them (glutGet, reshape, its
// viewport); the canvas holds devicePixelRatio device pixels for each, so that a high-density
// screen gets a sharp picture, and follows the ratio when it changes (zoom, another monitor).
//
// The page is the screen and the toolkit its window manager: a window that does not fit beside
// the page's other content gets the largest size of its shape that does, and fits again when the
// screen turns. Where the browser refuses fullscreen or has none, fullscreen fills the page's
// viewport instead.
//
// Frames: the program draws on its timer, far more often than a screen shows frames. As with a
// swap tied to the display's refresh, a frame is drawn at most once per frame the browser shows
// (an animation frame, or the painter's word that the last frame was shown: webgl.js), and none
// while the page is hidden: a frame the program draws at another time only marks the window, and
// the display callback draws it when the browser can.
// And as a program whose swap waits for the refresh goes on only once the frame is shown, a
// program's timer that comes due while a marked frame waits runs after the browser has drawn it:
// a frame timer then runs once per shown frame instead of three or four times, each for a frame
// nobody sees.
//
// And as a compositor gives no frame callbacks to a window whose picture does not change, the
// page rests once the program's frames repeat the picture on the screen: a repeated frame submits
// nothing (webgl.js), and after restAfterFrames of them in a row the program's timers are held
// until something can change the picture: an input event, a new size, fullscreen, a context
// restored, the page shown again, or the program asking for a frame. Then they run again after the
// next frame, as timers that came due while it waited. The program may count frames to do what
// its picture does not show yet (cubewalk carries out an F11 pressed during the last fullscreen
// change up to 100 frames later), so the page rests only after more frames than that.
mergeInto(LibraryManager.library, {
  $CW__deps: ['$getWasmTableEntry', '$WebGL'],
  $CW__postset: 'CW.prepare();',
  $CW: {
    canvas: null,
    // The window's size as the program asked for it, and its size now, in CSS pixels.
    windowWidth: 300,
    windowHeight: 300,
    width: 300,
    height: 300,
    display: 0,
    reshape: 0,
    keyboard: 0,
    special: 0,
    mouse: 0,
    motion: 0,
    passiveMotion: 0,
    pointerX: 0,
    pointerY: 0,
    buttons: 0,
    timers: {}, // pending timeouts by id
    waiting: [], // the program's timers come due while a marked frame waits to be drawn
    held: [], // the program's timers come due while the page rests
    repeats: 0, // frames in a row that repeated the picture on the screen
    restAfterFrames: 120,
    resting: false,
    sizeObserver: null,
    ratioQuery: null,
    fullscreen: false, // as last seen: the canvas is the document's fullscreen element
    filled: false, // fullscreen in the page's viewport, where the browser's was refused
    wantFullscreen: false, // the program's last word: glutFullScreen, or glutReshapeWindow after
    redisplay: false, // the window is marked for drawing at the next animation frame
    frameRequested: false,
    contextLostTimer: 0,
    // How long a lost context may take to come back before the page is told the picture is lost.
    // A browser that gives a context back does so once its GPU is ready again, as a rule within a
    // second; one that has given up (a phone that reclaimed the memory, a browser that blocks
    // WebGL after repeated GPU resets) never does. Three seconds waits out a slow return on a
    // loaded machine and still soon tells someone looking at a blank picture why, and what to do.
    contextWaitMs: 3000,
    started: false, // the loop has begun and the window has been shown
    presented: false, // a frame of the program's has been given to the browser to show
    ended: false,
    // Keys the toolkit reports through the special callback, by the browser's name for them.
    specialKeys: {
      F1: 1,
      F2: 2,
      F3: 3,
      F4: 4,
      F5: 5,
      F6: 6,
      F7: 7,
      F8: 8,
      F9: 9,
      F10: 10,
      F11: 11,
      F12: 12,
      ArrowLeft: 100,
      ArrowUp: 101,
      ArrowRight: 102,
      ArrowDown: 103,
      PageUp: 104,
      PageDown: 105,
      Home: 106,
      End: 107,
      Insert: 108,
    },
    // Keys that have a character code for the keyboard callback without being one character.
    namedKeys: {Backspace: 8, Tab: 9, Enter: 13, Escape: 27, Delete: 127},

    // Runs one of the program's callbacks. exit() inside it ends the program (see exit below)
    // and unwinds back here, which is not an error.
    call: function (callback) {
      if (CW.ended) return;
      try {
        callback();
      } catch (e) {
        if (e !== 'unwind' && !(e instanceof ExitStatus)) throw e;
      }
    },
    later: function (millis, callback) {
      var id = setTimeout(function () {
        delete CW.timers[id];
        CW.call(callback);
      }, millis);
      CW.timers[id] = true;
    },
    // A timer of the program's that has come due: it runs now, or after the marked frame has been
    // drawn.
    due: function (callback) {
      if (CW.resting) {
        CW.held.push(callback);
      } else if (CW.redisplay) {
        CW.waiting.push(callback);
      } else {
        callback();
      }
    },
    // As soon as the program is made (cubewalk(), which the page calls as it is read), before
    // its main runs: the canvas gets the drawing buffer of the window a program of this page asks
    // for at the size the page gives it, and the WebGL context and shader program are made on it,
    // while the program's WebAssembly is fetched and compiled; its main waits for them. All three
    // wait on the browser's GPU process (on a browser's first WebGL page, for it to start), which
    // the painter does off the page where it can (webgl.js), and the program's window finds its
    // drawing buffer at its size. The window asked for is taken to be of the canvas's shape as
    // the page lays it out: the size the page gives it, or the last program's window.
    prepare: function () {
      CW.canvas = Module['canvas'];
      WebGL.prepare(CW.canvas, function () {
        CW.shape(CW.canvas.clientWidth, CW.canvas.clientHeight);
      });
    },
    // The window at the size the page gives it for the size asked, and its drawing buffer.
    shape: function (width, height) {
      var size = CW.fit(width, height);
      CW.width = size[0];
      CW.height = size[1];
      CW.sizeBuffer();
      // Laid out at the window's size, not at its drawing buffer's: a canvas drawn in a worker
      // shows a new buffer only once the worker has drawn in it, and the page would move then.
      CW.canvas.style.width = CW.width + 'px';
      CW.canvas.style.height = CW.height + 'px';
    },
    // The drawing buffer: devicePixelRatio device pixels for each of the window's pixels.
    sizeBuffer: function () {
      var ratio = window.devicePixelRatio || 1;
      WebGL.resize(
        Math.max(1, Math.round(CW.width * ratio)),
        Math.max(1, Math.round(CW.height * ratio)),
        CW.width,
        CW.height,
      );
    },
    // The window takes a new size: the program hears of it and draws, as after a window
    // system's configure event.
    resize: function (width, height) {
      CW.width = width;
      CW.height = height;
      CW.sizeBuffer();
      // Fullscreen, the browser lays the element out; windowed or filling the page, the page
      // shows it at its size.
      CW.canvas.style.width = CW.fullscreen ? '' : width + 'px';
      CW.canvas.style.height = CW.fullscreen ? '' : height + 'px';
      if (CW.reshape) getWasmTableEntry(CW.reshape)(width, height);
      CW.stir();
    },
    // The size the window gets for the size asked: as asked where it fits the page's width and,
    // with the page's other content (its controls and text), its height; else the largest size
    // of the same shape that does, as a window manager gives a smaller window on a small screen.
    fit: function (width, height) {
      var body = document.body,
        style = getComputedStyle(body);
      var roomWidth =
        document.documentElement.clientWidth -
        parseFloat(style.paddingLeft) -
        parseFloat(style.paddingRight) -
        parseFloat(style.marginLeft) -
        parseFloat(style.marginRight);
      var rest =
        body.getBoundingClientRect().height -
        CW.canvas.getBoundingClientRect().height +
        parseFloat(style.marginTop) +
        parseFloat(style.marginBottom);
      var roomHeight = document.documentElement.clientHeight - rest;
      // A page may give the window all the room it leaves, of any shape, as a phone gives an app
      // its screen.
      if (Module['fillsRoom'] && Module['fillsRoom']()) {
        return [Math.max(1, Math.floor(roomWidth)), Math.max(1, Math.floor(roomHeight))];
      }
      var scale = Math.min(1, roomWidth / width, roomHeight / height);
      return [Math.max(1, Math.floor(width * scale)), Math.max(1, Math.floor(height * scale))];
    },
    // The window in the page at the size it gets for what the program asked; reshaped if that
    // is not its size now.
    place: function () {
      var size = CW.fit(CW.windowWidth, CW.windowHeight);
      if (size[0] !== CW.width || size[1] !== CW.height) {
        CW.call(function () {
          CW.resize(size[0], size[1]);
        });
      }
    },
    // Fullscreen where the browser gives none: the canvas covers the page's viewport.
    fill: function (on) {
      CW.filled = on;
      // For the page's style: what it shows over a canvas that fills it (its buttons).
      if (on) {
        CW.canvas.dataset.filled = '';
      } else {
        delete CW.canvas.dataset.filled;
      }
      var style = CW.canvas.style;
      style.position = on ? 'fixed' : '';
      style.left = style.top = on ? '0' : '';
      style.zIndex = on ? '1' : '';
      if (on) {
        var root = document.documentElement;
        CW.call(function () {
          CW.resize(root.clientWidth, root.clientHeight);
        });
      } else {
        CW.place();
      }
    },
    // The picture may change: the held timers run after the next frame.
    wake: function () {
      if (!CW.resting) return;
      CW.resting = false;
      CW.repeats = 0;
      CW.waiting = CW.waiting.concat(CW.held);
      CW.held = [];
    },
    // Something outside the program may change the picture (an input event, a new size, the page
    // shown again, a context restored): as the program may count frames from it (an F11 pressed
    // during a fullscreen change is carried out up to 100 frames later), the frames to rest are
    // counted anew from it, not from when the frames began to repeat.
    stir: function () {
      CW.repeats = 0;
      CW.postRedisplay();
    },
    postRedisplay: function () {
      CW.wake();
      CW.redisplay = true;
      if (!CW.frameRequested && !CW.ended) {
        CW.frameRequested = true;
        WebGL.nextFrame(CW.onAnimationFrame);
      }
    },
    // The browser can take a frame (webgl.js's nextFrame): the window is drawn if marked, the
    // page is shown and the context is there; else the mark waits. A page shown again marks it.
    onAnimationFrame: function () {
      CW.frameRequested = false;
      if (CW.ended) return;
      CW.followPixelRatio();
      if (!CW.redisplay || WebGL.lost || document.hidden) return;
      CW.redisplay = false;
      WebGL.presenting = true;
      WebGL.begin();
      try {
        CW.call(function () {
          getWasmTableEntry(CW.display)();
        });
      } finally {
        WebGL.presenting = false;
      }
      if (WebGL.present()) {
        CW.repeats = 0;
        // The page may leave work of its own until the program's first picture is on its way.
        if (!CW.presented && Module['onFirstFrame']) Module['onFirstFrame']();
        CW.presented = true;
      } else {
        CW.repeats += 1;
      }
      CW.resting = CW.repeats >= CW.restAfterFrames;
      var waiting = CW.waiting;
      CW.waiting = [];
      if (CW.resting) {
        CW.held = CW.held.concat(waiting);
      } else {
        waiting.forEach(CW.call);
      }
    },
    // A change of devicePixelRatio changes no size the program sees: only the drawing buffer
    // follows. The query matches the ratio of now, so it is asked anew after each change.
    // Some browsers report the change only as a resize of the window, and an emulated ratio is
    // reported not at all: both the layout and each animation frame look again.
    watchPixelRatio: function () {
      var query = matchMedia('(resolution: ' + (window.devicePixelRatio || 1) + 'dppx)');
      // Kept to be let go when the program ends, with all of this program, before the next.
      CW.ratioQuery = query;
      query.addEventListener('change', CW.onPixelRatio, {once: true});
    },
    onPixelRatio: function () {
      if (CW.ended) return;
      CW.watchPixelRatio();
      CW.followPixelRatio();
    },
    followPixelRatio: function () {
      var ratio = window.devicePixelRatio || 1;
      if (WebGL.size[0] === Math.max(1, Math.round(CW.width * ratio))) return;
      CW.sizeBuffer();
      CW.postRedisplay();
    },
    // Until a lost context is given back, nothing is drawn; if it takes long, the page is told,
    // and may end the program (Module.end) to start another on a canvas of its own. One that
    // comes back later still carries on.
    onContextLost: function () {
      clearTimeout(CW.contextLostTimer);
      CW.contextLostTimer = setTimeout(function () {
        if (!CW.ended && Module['onGraphicsLost']) Module['onGraphicsLost']();
      }, CW.contextWaitMs);
    },
    onContextRestored: function (failure) {
      clearTimeout(CW.contextLostTimer);
      if (CW.ended) return;
      if (failure) {
        err('cubewalk: ' + failure);
        return;
      }
      if (Module['onGraphicsRestored']) Module['onGraphicsRestored']();
      CW.stir();
    },
    // Called on fullscreenchange and whenever the canvas's laid-out size changes: browsers differ
    // in which comes first, and some skip the event. Fullscreen, the window takes the laid-out
    // size (which follows the browser's window); out of it, the window size from before.
    onLayout: function () {
      if (CW.ended) return;
      if (CW.started) CW.followPixelRatio();
      if (document.fullscreenElement === CW.canvas) {
        CW.fullscreen = true;
        var width = CW.canvas.clientWidth,
          height = CW.canvas.clientHeight;
        if (width !== CW.width || height !== CW.height) {
          CW.call(function () {
            CW.resize(width, height);
          });
        }
      } else if (CW.fullscreen) {
        CW.fullscreen = false;
        CW.keyboardLock(false);
        CW.place();
      } else if (CW.filled) {
        var root = document.documentElement;
        if (root.clientWidth !== CW.width || root.clientHeight !== CW.height) {
          CW.call(function () {
            CW.resize(root.clientWidth, root.clientHeight);
          });
        }
      } else if (CW.started) {
        CW.place();
      }
    },
    // Esc is the program's quit key. Fullscreen, a browser takes it to leave fullscreen, unless
    // the page holds a keyboard lock on it (where the browser offers one: the user then holds Esc
    // to leave). Elsewhere Esc leaves fullscreen and the program goes on; F11 still follows the
    // program's own flag, as on a desktop whose window manager ends fullscreen by itself.
    // F11 is locked too: fullscreen, the browser takes it as its own fullscreen key and leaves
    // without the program hearing of it, whose flag then still says fullscreen, so that the next
    // F11 would only ask for the window there already is.
    keyboardLock: function (on) {
      var keyboard = navigator.keyboard;
      if (!keyboard || !keyboard.lock) return;
      if (on) {
        keyboard.lock(['Escape', 'F11']).catch(function () {});
      } else {
        keyboard.unlock();
      }
    },
    onVisibility: function () {
      if (!document.hidden) CW.stir();
    },
    onKeyDown: function (event) {
      // Shortcuts with a modifier other than shift belong to the browser.
      if (event.ctrlKey || event.altKey || event.metaKey) return;
      var special = CW.specialKeys[event.key];
      // The program has every key, but the browser keeps its function keys (F5 reloads, F12
      // opens its tools) except F11, which is the program's fullscreen key.
      var keep = special !== undefined && special !== 11 && special <= 12;
      if (CW.press(event.key) && !keep) event.preventDefault();
    },
    // A key, by the browser's name for it, goes to the program as from the keyboard: a physical
    // key or one of the page's buttons. Returns whether the program has a callback for it.
    press: function (key) {
      CW.stir();
      var special = CW.specialKeys[key];
      var character = CW.namedKeys[key];
      if (character === undefined && key.length === 1 && key.charCodeAt(0) < 256) {
        character = key.charCodeAt(0);
      }
      if (special !== undefined && CW.special) {
        CW.call(function () {
          getWasmTableEntry(CW.special)(special, CW.pointerX, CW.pointerY);
        });
        return true;
      }
      if (character !== undefined && CW.keyboard) {
        CW.call(function () {
          getWasmTableEntry(CW.keyboard)(character, CW.pointerX, CW.pointerY);
        });
        return true;
      }
      return false;
    },
    onPointer: function (event) {
      CW.stir();
      var box = CW.canvas.getBoundingClientRect();
      CW.pointerX = Math.round(event.clientX - box.left);
      CW.pointerY = Math.round(event.clientY - box.top);
      // The toolkit numbers the buttons left, middle, right: as the browser does.
      if (event.type === 'mousemove') {
        var moved = CW.buttons ? CW.motion : CW.passiveMotion;
        if (moved) {
          CW.call(function () {
            getWasmTableEntry(moved)(CW.pointerX, CW.pointerY);
          });
        }
        return;
      }
      var down = event.type === 'mousedown';
      CW.buttons = event.buttons;
      if (CW.mouse && event.button < 3) {
        CW.call(function () {
          getWasmTableEntry(CW.mouse)(event.button, down ? 0 : 1, CW.pointerX, CW.pointerY);
        });
      }
    },
    listen: function (on) {
      var method = on ? 'addEventListener' : 'removeEventListener';
      window[method]('keydown', CW.onKeyDown);
      document[method]('visibilitychange', CW.onVisibility);
      document[method]('fullscreenchange', CW.onLayout);
      window[method]('resize', CW.onLayout);
      if (on) {
        // The page's own content changing size (its controls appearing) changes the room left.
        CW.sizeObserver = new ResizeObserver(CW.onLayout);
        CW.sizeObserver.observe(CW.canvas);
        CW.sizeObserver.observe(document.body);
      } else if (CW.sizeObserver) {
        CW.sizeObserver.disconnect();
      }
      ['mousedown', 'mouseup', 'mousemove'].forEach(function (type) {
        CW.canvas[method](type, CW.onPointer);
      });
    },
    // The last frame stays on the page at the window's size; a window that took the page's room
    // keeps the shape its picture has.
    keepLastFrame: function () {
      var style = CW.canvas.style;
      style.width = CW.windowWidth + 'px';
      style.height = Module['fillsRoom'] && Module['fillsRoom']() ? 'auto' : CW.windowHeight + 'px';
    },
    // The program has ended: no more frames, no more input, and the page is told its status.
    end: function (status) {
      CW.ended = true;
      Object.keys(CW.timers).forEach(function (id) {
        clearTimeout(Number(id));
      });
      CW.timers = {};
      CW.waiting = [];
      clearTimeout(CW.contextLostTimer);
      if (CW.canvas) CW.listen(false);
      if (CW.ratioQuery) CW.ratioQuery.removeEventListener('change', CW.onPixelRatio);
      // The page may start the program again on the same canvas, whose context it will share;
      // ended by the page, the next program has a canvas of its own.
      WebGL.release(status === undefined);
      if (CW.filled) {
        // The last frame stays on the page, where the window was.
        var style = CW.canvas.style;
        style.position = style.left = style.top = style.zIndex = '';
        delete CW.canvas.dataset.filled;
        CW.keepLastFrame();
      }
      if (document.fullscreenElement) {
        CW.keepLastFrame();
        CW.keyboardLock(false);
        document.exitFullscreen().catch(function () {});
      }
      // Ended by the page (Module.end), the program has no status to report.
      if (status !== undefined && Module['onProgramEnd']) Module['onProgramEnd'](status);
    },
  },

  // The end of the program: the runtime's own would only stop it when nothing is pending, and a
  // frame timer always is. C's exit() reaches JavaScript as the import 'exit' in this runtime and
  // as the system call 'proc_exit' in others; both end here, and web/build fails when the program
  // imports neither.
  $programEnd__deps: ['$CW'],
  $programEnd: function (status) {
    EXITSTATUS = status;
    CW.end(status);
    throw 'unwind';
  },
  exit__deps: ['$programEnd'],
  exit: function (status) {
    programEnd(status);
  },
  proc_exit__deps: ['$programEnd'],
  proc_exit: function (status) {
    programEnd(status);
  },

  glutInit__deps: ['$CW'],
  glutInit: function (argcp, argv) {},
  // The window is double-buffered with a depth buffer whatever is asked: a program that asks
  // for no depth buffer does not use one.
  glutInitDisplayMode: function (mode) {},
  glutInitWindowSize: function (width, height) {
    CW.windowWidth = width;
    CW.windowHeight = height;
  },
  // A page cannot place its canvas on the screen.
  glutInitWindowPosition: function (x, y) {},
  glutPositionWindow: function (x, y) {},
  glutCreateWindow__deps: ['$programEnd'],
  glutCreateWindow: function (title) {
    // Where the page could not hand its canvas to the painter, the page draws on a new one.
    CW.canvas = Module['canvas'];
    CW.shape(CW.windowWidth, CW.windowHeight);
    var failure = WebGL.failure;
    if (failure) {
      err('cubewalk: ' + failure);
      programEnd(1);
    }
    return 1;
  },
  glutDisplayFunc: function (func) {
    CW.display = func;
  },
  glutReshapeFunc: function (func) {
    CW.reshape = func;
  },
  glutKeyboardFunc: function (func) {
    CW.keyboard = func;
  },
  glutSpecialFunc: function (func) {
    CW.special = func;
  },
  glutMouseFunc: function (func) {
    CW.mouse = func;
  },
  glutMotionFunc: function (func) {
    CW.motion = func;
  },
  glutPassiveMotionFunc: function (func) {
    CW.passiveMotion = func;
  },
  glutTimerFunc: function (millis, func, value) {
    CW.later(millis, function () {
      CW.due(function () {
        getWasmTableEntry(func)(value);
      });
    });
  },
  glutGet: function (state) {
    switch (state) {
      case 0x66:
        return CW.width; // GLUT_WINDOW_WIDTH
      case 0x67:
        return CW.height; // GLUT_WINDOW_HEIGHT
      // GLUT_WINDOW_X and _Y: the canvas has no place; the frame around it has no size.
      default:
        return 0;
    }
  },
  // Allowed by the browser inside a key handler or a tap; the size follows from
  // fullscreenchange. Where the browser has no element fullscreen (iPhone Safari) or refuses it,
  // the canvas fills the page's viewport instead, so that the window is what the program asked.
  //
  // A page may name another element to make fullscreen (Module.fullscreenElement), such as the
  // whole page where its buttons are the only keys: the canvas then fills the page, which the
  // browser shows fullscreen, or not if it refuses.
  glutFullScreen: function () {
    CW.wantFullscreen = true;
    if (document.fullscreenElement || CW.filled) return;
    var target = Module['fullscreenElement'] ? Module['fullscreenElement']() : CW.canvas;
    if (target !== CW.canvas) {
      CW.fill(true);
      if (target.requestFullscreen) {
        try {
          Promise.resolve(target.requestFullscreen()).catch(function () {});
        } catch {
          // The canvas fills the page all the same.
        }
      }
      return;
    }
    var refused = function () {
      CW.keyboardLock(false);
      if (CW.wantFullscreen && !CW.ended && !document.fullscreenElement) CW.fill(true);
    };
    if (!CW.canvas.requestFullscreen) {
      CW.later(0, refused);
      return;
    }
    CW.keyboardLock(true);
    try {
      Promise.resolve(CW.canvas.requestFullscreen()).catch(refused);
    } catch {
      CW.later(0, refused);
    }
  },
  glutReshapeWindow: function (width, height) {
    CW.wantFullscreen = false;
    CW.windowWidth = width;
    CW.windowHeight = height;
    if (document.fullscreenElement === CW.canvas) {
      document.exitFullscreen().catch(function () {});
    } else if (CW.filled) {
      if (document.fullscreenElement) document.exitFullscreen().catch(function () {});
      CW.later(0, function () {
        CW.fill(false);
      });
    } else {
      CW.later(0, CW.place);
    }
  },
  glutPostRedisplay: function () {
    CW.postRedisplay();
  },
  // The program gives control to the browser, which calls it back; as on the desktop, the window
  // is shown (reshape, then display) once the loop has started.
  glutMainLoop__deps: ['$runtimeKeepalivePush'],
  glutMainLoop: function () {
    CW.listen(true);
    CW.watchPixelRatio();
    WebGL.onFrameHeld = CW.postRedisplay;
    WebGL.onLost = CW.onContextLost;
    WebGL.onRestored = CW.onContextRestored;
    Module['pressKey'] = function (key) {
      return CW.press(key);
    };
    Module['end'] = function () {
      CW.end();
    };
    CW.later(0, function () {
      CW.started = true;
      var size = CW.fit(CW.windowWidth, CW.windowHeight);
      CW.resize(size[0], size[1]);
    });
    runtimeKeepalivePush();
    throw 'unwind';
  },
});
