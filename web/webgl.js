// The WebGL back end of cubewalk's page: one context on the page's canvas, one shader program
// with exponential fog, and the three operations the fixed-function layer (fixed_function.cc)
// asks for: a clear, a viewport and one draw of a batch of clip-space triangles.
//
// The GL state the program sets lives in the layer and is sent with every draw, and the viewport
// is kept here, so a context the browser takes away (a GPU reset, a phone reclaiming memory) and
// gives back is made whole again from what is kept, without the program knowing.
//
// A frame the toolkit presents is kept as it is given (its clears, viewports and draws with their
// vertices and state) and sent to WebGL once it is complete, unless it is word for word the frame
// on the screen: then the page submits nothing, and the browser goes on showing the picture it
// has. A new size of the drawing buffer, a viewport set between frames or a context made anew
// leave no frame on the screen to match.
mergeInto(LibraryManager.library, {
  $WebGL: {
    gl: null,
    program: null,
    buffer: null,
    fogDensity: null,
    fogColor: null,
    // The window's size in the program's pixels (CSS pixels), which the toolkit sets; the
    // viewport is scaled from it to the drawing buffer's real size, which a browser may cap below
    // the canvas's.
    windowWidth: 1,
    windowHeight: 1,
    viewport: [0, 0, 1, 1], // as the program last set it, in its pixels
    // Set by the toolkit: whether a frame may be drawn now, and what to do with one held.
    presenting: false,
    onFrameHeld: function () {},
    // The frame being given and the one on the screen, as 32-bit words: the drawing buffer's size,
    // then each call (clear 1, viewport 2, draw 3) and its arguments. Floats are kept as WebGL gets
    // them (single precision), so that equal words are equal calls.
    frame: null,
    length: 0,
    shown: null,
    shownLength: 0,

    applyViewport: function () {
      WebGL.shownLength = 0;
      var gl = WebGL.gl,
        v = WebGL.viewport;
      var sx = gl.drawingBufferWidth / WebGL.windowWidth;
      var sy = gl.drawingBufferHeight / WebGL.windowHeight;
      gl.viewport(
        Math.round(v[0] * sx),
        Math.round(v[1] * sy),
        Math.round(v[2] * sx),
        Math.round(v[3] * sy),
      );
    },

    // The context and the shader program, made before the program runs (the toolkit's
    // `prepare`) for the window it will ask for, one with a depth buffer; its window takes them.
    prepared: null,
    prepare: function (canvas) {
      WebGL.prepared = {canvas: canvas, failure: WebGL.make(canvas, true)};
    },
    // The context for the program's window: the one prepared, if it is on this canvas.
    create: function (canvas, depth) {
      var prepared = WebGL.prepared;
      WebGL.prepared = null;
      if (prepared && prepared.canvas === canvas) return prepared.failure;
      return WebGL.make(canvas, depth);
    },
    // Makes the context; on failure returns what failed, in words, and leaves gl null.
    make: function (canvas, depth) {
      var gl = canvas.getContext('webgl', {
        alpha: false,
        depth: depth,
        stencil: false,
        antialias: false,
      });
      if (!gl) return 'WebGL is not available in this browser';
      return WebGL.build(gl);
    },
    // Makes the shader program and the vertex buffer in the context: at the start, and again
    // when a lost context comes back without them.
    build: function (gl) {
      var vertexShader =
        'attribute vec4 position; attribute vec4 color;' +
        'attribute float eyeDistance; varying vec4 vColor; varying float vEyeDistance;' +
        'void main() { gl_Position = position; vColor = color; vEyeDistance = eyeDistance; }';
      // Exponential fog, from the eye distance interpolated between the vertices.
      var fragmentShader =
        '#ifdef GL_FRAGMENT_PRECISION_HIGH\nprecision highp float;\n#else\n' +
        'precision mediump float;\n#endif\n' +
        'uniform float fogDensity; uniform vec3 fogColor;' +
        'varying vec4 vColor; varying float vEyeDistance;' +
        'void main() { float f = clamp(exp(-fogDensity * vEyeDistance), 0.0, 1.0);' +
        'gl_FragColor = vec4(mix(fogColor, vColor.rgb, f), vColor.a); }';
      var program = gl.createProgram();
      var stages = [
        ['vertex', gl.VERTEX_SHADER, vertexShader],
        ['fragment', gl.FRAGMENT_SHADER, fragmentShader],
      ];
      for (var i = 0; i < stages.length; ++i) {
        var shader = gl.createShader(stages[i][1]);
        gl.shaderSource(shader, stages[i][2]);
        gl.compileShader(shader);
        if (!gl.getShaderParameter(shader, gl.COMPILE_STATUS)) {
          return (
            'the ' +
            stages[i][0] +
            ' shader did not compile: ' +
            (gl.getShaderInfoLog(shader) || '(no log)').trim()
          );
        }
        gl.attachShader(program, shader);
        // Gone with the program, when it goes.
        gl.deleteShader(shader);
      }
      ['position', 'color', 'eyeDistance'].forEach(function (name, index) {
        gl.bindAttribLocation(program, index, name);
        gl.enableVertexAttribArray(index);
      });
      gl.linkProgram(program);
      if (!gl.getProgramParameter(program, gl.LINK_STATUS)) {
        return (
          'the shader program did not link: ' + (gl.getProgramInfoLog(program) || '(no log)').trim()
        );
      }
      gl.useProgram(program);
      WebGL.fogDensity = gl.getUniformLocation(program, 'fogDensity');
      WebGL.fogColor = gl.getUniformLocation(program, 'fogColor');
      WebGL.program = program;
      WebGL.buffer = gl.createBuffer();
      gl.bindBuffer(gl.ARRAY_BUFFER, WebGL.buffer);
      var stride = 36; // a WebGLVertex
      gl.vertexAttribPointer(0, 4, gl.FLOAT, false, stride, 0);
      gl.vertexAttribPointer(1, 4, gl.FLOAT, false, stride, 16);
      gl.vertexAttribPointer(2, 1, gl.FLOAT, false, stride, 32);
      WebGL.gl = gl;
      WebGL.applyViewport();
      return null;
    },
    // Lets go of what build made, for a program to come that shares the context.
    release: function () {
      var gl = WebGL.gl;
      gl.deleteProgram(WebGL.program);
      gl.deleteBuffer(WebGL.buffer);
    },

    // Room for `count` more words in the frame being given.
    reserve: function (count) {
      var frame = WebGL.frame || new Uint32Array(0);
      if (WebGL.length + count <= frame.length) return;
      var grown = new Uint32Array(Math.max(2 * frame.length, WebGL.length + count));
      grown.set(frame.subarray(0, WebGL.length));
      WebGL.frame = grown;
    },
    record: function (words) {
      WebGL.reserve(words.length);
      WebGL.frame.set(words, WebGL.length);
      WebGL.length += words.length;
    },
    // The toolkit starts a frame to present.
    begin: function () {
      WebGL.length = 0;
      WebGL.record([WebGL.gl.drawingBufferWidth, WebGL.gl.drawingBufferHeight]);
    },
    // The frame is complete: it is drawn, or, where it repeats the frame on the screen, nothing
    // is. Returns whether it was drawn.
    present: function () {
      var frame = WebGL.frame,
        shown = WebGL.shown,
        length = WebGL.length;
      var same = length === WebGL.shownLength;
      for (var i = 0; same && i < length; ++i) same = frame[i] === shown[i];
      if (same) return false;
      var gl = WebGL.gl,
        floats = new Float32Array(frame.buffer);
      for (var at = 2; at < length;) {
        switch (frame[at]) {
          case 1:
            gl.clearColor(floats[at + 2], floats[at + 3], floats[at + 4], floats[at + 5]);
            gl.clearDepth(floats[at + 6]);
            gl.clear(frame[at + 1]);
            at += 7;
            break;
          case 2:
            WebGL.viewport = Array.from(new Int32Array(frame.buffer, (at + 1) * 4, 4));
            WebGL.applyViewport();
            at += 5;
            break;
          default:
            WebGL.draw(floats, at + 2, frame[at + 1]);
            at += 13 + 9 * frame[at + 1];
        }
      }
      WebGL.shown = frame;
      WebGL.shownLength = length;
      WebGL.frame = shown;
      return true;
    },
    // A draw as kept in the frame: at `at`, the 11 words of its state, then its vertices.
    draw: function (words, at, count) {
      var gl = WebGL.gl,
        state = new Uint32Array(words.buffer, at * 4, 11);
      state[0] ? gl.enable(gl.BLEND) : gl.disable(gl.BLEND);
      state[1] ? gl.enable(gl.DEPTH_TEST) : gl.disable(gl.DEPTH_TEST);
      gl.depthFunc(state[2]);
      gl.blendFunc(state[3], state[4]);
      gl.uniform1f(WebGL.fogDensity, state[5] ? words[at + 6] : 0);
      gl.uniform3f(WebGL.fogColor, words[at + 7], words[at + 8], words[at + 9]);
      gl.bufferData(gl.ARRAY_BUFFER, words.subarray(at + 11, at + 11 + count * 9), gl.STREAM_DRAW);
      gl.drawArrays(gl.TRIANGLES, 0, count);
    },
  },

  // A frame is drawn only while the toolkit presents one (once per frame the browser shows) and
  // the context is there; one asked for at another time is held for the next.
  WebGLFrameWanted__deps: ['$WebGL'],
  WebGLFrameWanted: function () {
    if (WebGL.presenting && !WebGL.gl.isContextLost()) return 1;
    WebGL.onFrameHeld();
    return 0;
  },
  WebGLClear__deps: ['$WebGL'],
  WebGLClear: function (mask, red, green, blue, alpha, depth) {
    WebGL.record([1, mask, 0, 0, 0, 0, 0]);
    new Float32Array(WebGL.frame.buffer, (WebGL.length - 5) * 4, 5).set([
      red,
      green,
      blue,
      alpha,
      depth,
    ]);
  },
  // Between frames (a reshape) the viewport is set at once; in a frame, in its place among the
  // frame's calls.
  WebGLViewport__deps: ['$WebGL'],
  WebGLViewport: function (x, y, width, height) {
    if (WebGL.presenting) {
      WebGL.record([2, x, y, width, height]);
      return;
    }
    WebGL.viewport = [x, y, width, height];
    WebGL.applyViewport();
  },
  WebGLDraw__deps: ['$WebGL'],
  WebGLDraw: function (vertices, count, state) {
    WebGL.record([3, count]);
    WebGL.reserve(11 + count * 9);
    WebGL.frame.set(HEAPU32.subarray(state >> 2, (state >> 2) + 11), WebGL.length);
    WebGL.frame.set(
      HEAPU32.subarray(vertices >> 2, (vertices >> 2) + count * 9),
      WebGL.length + 11,
    );
    WebGL.length += 11 + count * 9;
  },
});
