// The browser side of cubewalk's platform layer: the toolkit (the canvas as the window, keys,
// pointer, timers, fullscreen and the end of the program) and the WebGL that draws the batches
// the fixed-function layer hands over.
mergeInto(LibraryManager.library, {
  $CW__deps: ['$getWasmTableEntry'],
  $CW: {
    canvas: null,
    gl: null,
    fogDensity: null,
    fogColor: null,
    windowWidth: 300,
    windowHeight: 300,
    depth: false,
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
    timers: {},  // pending timeouts by id
    ended: false,
    // Keys the toolkit reports through the special callback, by the browser's name for them.
    specialKeys: {
      'F1': 1, 'F2': 2, 'F3': 3, 'F4': 4, 'F5': 5, 'F6': 6, 'F7': 7, 'F8': 8, 'F9': 9, 'F10': 10,
      'F11': 11, 'F12': 12, 'ArrowLeft': 100, 'ArrowUp': 101, 'ArrowRight': 102,
      'ArrowDown': 103, 'PageUp': 104, 'PageDown': 105, 'Home': 106, 'End': 107, 'Insert': 108,
    },
    // Keys that have a character code for the keyboard callback without being one character.
    namedKeys: {'Backspace': 8, 'Tab': 9, 'Enter': 13, 'Escape': 27, 'Delete': 127},

    // Runs one of the program's callbacks. exit() inside it ends the program (see exit below)
    // and unwinds back here, which is not an error.
    call: function(callback) {
      if (CW.ended) return;
      try {
        callback();
      } catch (e) {
        if (e !== 'unwind' && !(e instanceof ExitStatus)) throw e;
      }
    },
    later: function(millis, callback) {
      var id = setTimeout(function() {
        delete CW.timers[id];
        CW.call(callback);
      }, millis);
      CW.timers[id] = true;
    },
    // The window takes a new size: the program hears of it and draws, as after a window
    // system's configure event.
    resize: function(width, height) {
      CW.canvas.width = width;
      CW.canvas.height = height;
      if (CW.reshape) {{{ makeDynCall('vii', 'CW.reshape') }}}(width, height);
      if (CW.display) {{{ makeDynCall('v', 'CW.display') }}}();
    },
    onFullscreenChange: function() {
      if (document.fullscreenElement === CW.canvas) {
        CW.call(function() { CW.resize(CW.canvas.clientWidth, CW.canvas.clientHeight); });
      } else {
        CW.call(function() { CW.resize(CW.windowWidth, CW.windowHeight); });
      }
    },
    onKeyDown: function(event) {
      // Shortcuts with a modifier other than shift belong to the browser.
      if (event.ctrlKey || event.altKey || event.metaKey) return;
      var special = CW.specialKeys[event.key];
      var character = CW.namedKeys[event.key];
      if (character === undefined && event.key.length === 1 && event.key.charCodeAt(0) < 256) {
        character = event.key.charCodeAt(0);
      }
      if (special !== undefined && CW.special) {
        // The program has every key, but the browser keeps its function keys (F5 reloads, F12
        // opens its tools) except F11, which is the program's fullscreen key.
        if (special === 11 || special > 12) event.preventDefault();
        CW.call(function() {
          {{{ makeDynCall('viii', 'CW.special') }}}(special, CW.pointerX, CW.pointerY);
        });
      } else if (character !== undefined && CW.keyboard) {
        event.preventDefault();
        CW.call(function() {
          {{{ makeDynCall('viii', 'CW.keyboard') }}}(character, CW.pointerX, CW.pointerY);
        });
      }
    },
    onPointer: function(event) {
      var box = CW.canvas.getBoundingClientRect();
      CW.pointerX = Math.round(event.clientX - box.left);
      CW.pointerY = Math.round(event.clientY - box.top);
      // The toolkit numbers the buttons left, middle, right: as the browser does.
      if (event.type === 'mousemove') {
        var moved = CW.buttons ? CW.motion : CW.passiveMotion;
        if (moved) {
          CW.call(function() { {{{ makeDynCall('vii', 'moved') }}}(CW.pointerX, CW.pointerY); });
        }
        return;
      }
      var down = event.type === 'mousedown';
      CW.buttons = event.buttons;
      if (CW.mouse && event.button < 3) {
        CW.call(function() {
          {{{ makeDynCall('viiii', 'CW.mouse') }}}(event.button, down ? 0 : 1, CW.pointerX,
                                                    CW.pointerY);
        });
      }
    },
    listen: function(on) {
      var method = on ? 'addEventListener' : 'removeEventListener';
      window[method]('keydown', CW.onKeyDown);
      document[method]('fullscreenchange', CW.onFullscreenChange);
      ['mousedown', 'mouseup', 'mousemove'].forEach(function(type) {
        CW.canvas[method](type, CW.onPointer);
      });
    },
    // The program has ended: no more frames, no more input, and the page is told its status.
    end: function(status) {
      CW.ended = true;
      Object.keys(CW.timers).forEach(function(id) { clearTimeout(Number(id)); });
      CW.timers = {};
      if (CW.canvas) CW.listen(false);
      if (document.fullscreenElement) {
        // The last frame stays on the page, at the window's size.
        CW.canvas.style.width = CW.windowWidth + 'px';
        CW.canvas.style.height = CW.windowHeight + 'px';
        document.exitFullscreen().catch(function() {});
      }
      if (Module['onProgramEnd']) Module['onProgramEnd'](status);
    },
    createContext: function() {
      var gl = CW.canvas.getContext('webgl', {
        alpha: false, depth: CW.depth, stencil: false, antialias: false,
      });
      if (!gl) return null;
      var vertexShader = 'attribute vec4 position; attribute vec4 color;' +
          'attribute float eyeDistance; varying vec4 vColor; varying float vEyeDistance;' +
          'void main() { gl_Position = position; vColor = color; vEyeDistance = eyeDistance; }';
      // Exponential fog, from the eye distance interpolated between the vertices.
      var fragmentShader = '#ifdef GL_FRAGMENT_PRECISION_HIGH\nprecision highp float;\n#else\n' +
          'precision mediump float;\n#endif\n' +
          'uniform float fogDensity; uniform vec3 fogColor;' +
          'varying vec4 vColor; varying float vEyeDistance;' +
          'void main() { float f = clamp(exp(-fogDensity * vEyeDistance), 0.0, 1.0);' +
          'gl_FragColor = vec4(mix(fogColor, vColor.rgb, f), vColor.a); }';
      var program = gl.createProgram();
      [[gl.VERTEX_SHADER, vertexShader], [gl.FRAGMENT_SHADER, fragmentShader]].forEach(
          function(stage) {
            var shader = gl.createShader(stage[0]);
            gl.shaderSource(shader, stage[1]);
            gl.compileShader(shader);
            gl.attachShader(program, shader);
          });
      ['position', 'color', 'eyeDistance'].forEach(function(name, index) {
        gl.bindAttribLocation(program, index, name);
        gl.enableVertexAttribArray(index);
      });
      gl.linkProgram(program);
      if (!gl.getProgramParameter(program, gl.LINK_STATUS)) return null;
      gl.useProgram(program);
      CW.fogDensity = gl.getUniformLocation(program, 'fogDensity');
      CW.fogColor = gl.getUniformLocation(program, 'fogColor');
      gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer());
      var stride = 36;  // a WebGLVertex
      gl.vertexAttribPointer(0, 4, gl.FLOAT, false, stride, 0);
      gl.vertexAttribPointer(1, 4, gl.FLOAT, false, stride, 16);
      gl.vertexAttribPointer(2, 1, gl.FLOAT, false, stride, 32);
      return gl;
    },
  },

  // exit() from anywhere in the program ends it here. The runtime's own exit would only stop the
  // program when nothing is pending, and a frame timer always is.
  exit__deps: ['$CW'],
  exit: function(status) {
    EXITSTATUS = status;
    CW.end(status);
    throw 'unwind';
  },

  glutInit__deps: ['$CW'],
  glutInit: function(argcp, argv) {},
  glutInitDisplayMode: function(mode) { CW.depth = (mode & 16 /* GLUT_DEPTH */) !== 0; },
  glutInitWindowSize: function(width, height) {
    CW.windowWidth = width;
    CW.windowHeight = height;
  },
  // A page cannot place its canvas on the screen.
  glutInitWindowPosition: function(x, y) {},
  glutPositionWindow: function(x, y) {},
  glutCreateWindow__deps: ['exit'],
  glutCreateWindow: function(title) {
    CW.canvas = Module['canvas'];
    CW.canvas.width = CW.windowWidth;
    CW.canvas.height = CW.windowHeight;
    CW.gl = CW.createContext();
    if (!CW.gl) {
      err('cubewalk: WebGL is not available in this browser');
      _exit(1);
    }
    return 1;
  },
  glutDisplayFunc: function(func) { CW.display = func; },
  glutReshapeFunc: function(func) { CW.reshape = func; },
  glutKeyboardFunc: function(func) { CW.keyboard = func; },
  glutSpecialFunc: function(func) { CW.special = func; },
  glutMouseFunc: function(func) { CW.mouse = func; },
  glutMotionFunc: function(func) { CW.motion = func; },
  glutPassiveMotionFunc: function(func) { CW.passiveMotion = func; },
  glutTimerFunc: function(millis, func, value) {
    CW.later(millis, function() { {{{ makeDynCall('vi', 'func') }}}(value); });
  },
  glutGet: function(state) {
    switch (state) {
      case 0x66: return CW.canvas.width;   // GLUT_WINDOW_WIDTH
      case 0x67: return CW.canvas.height;  // GLUT_WINDOW_HEIGHT
      // GLUT_WINDOW_X and _Y: the canvas has no place; the frame around it has no size.
      default: return 0;
    }
  },
  // Allowed by the browser inside a key handler; the size follows from fullscreenchange.
  glutFullScreen: function() {
    if (!document.fullscreenElement) CW.canvas.requestFullscreen().catch(function() {});
  },
  glutReshapeWindow: function(width, height) {
    CW.windowWidth = width;
    CW.windowHeight = height;
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(function() {});
    } else {
      CW.later(0, function() { CW.resize(width, height); });
    }
  },
  // The program gives control to the browser, which calls it back; as on the desktop, the window
  // is shown (reshape, then display) once the loop has started.
  glutMainLoop__deps: ['$runtimeKeepalivePush'],
  glutMainLoop: function() {
    CW.listen(true);
    CW.later(0, function() { CW.resize(CW.windowWidth, CW.windowHeight); });
    runtimeKeepalivePush();
    throw 'unwind';
  },

  WebGLClear: function(mask, red, green, blue, alpha, depth) {
    var gl = CW.gl;
    gl.clearColor(red, green, blue, alpha);
    gl.clearDepth(depth);
    gl.clear(mask);
  },
  WebGLViewport: function(x, y, width, height) { CW.gl.viewport(x, y, width, height); },
  WebGLDraw: function(vertices, count, state) {
    var gl = CW.gl;
    var s = state >> 2;
    HEAP32[s] ? gl.enable(gl.BLEND) : gl.disable(gl.BLEND);
    HEAP32[s + 1] ? gl.enable(gl.DEPTH_TEST) : gl.disable(gl.DEPTH_TEST);
    gl.depthFunc(HEAPU32[s + 2]);
    gl.blendFunc(HEAPU32[s + 3], HEAPU32[s + 4]);
    gl.uniform1f(CW.fogDensity, HEAP32[s + 5] ? HEAPF32[s + 6] : 0);
    gl.uniform3f(CW.fogColor, HEAPF32[s + 7], HEAPF32[s + 8], HEAPF32[s + 9]);
    gl.bufferData(gl.ARRAY_BUFFER, HEAPF32.subarray(vertices >> 2, (vertices >> 2) + count * 9),
                  gl.STREAM_DRAW);
    gl.drawArrays(gl.TRIANGLES, 0, count);
  },
});
