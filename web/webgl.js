// The WebGL back end of cubewalk's page: one context on the page's canvas, one shader program
// with exponential fog, and the three operations the fixed-function layer (fixed_function.cc)
// asks for: a clear, a viewport and one draw of a batch of clip-space triangles.
//
// The GL state the program sets lives in the layer and is sent with every draw, and the viewport
// is kept here, so a context the browser takes away (a GPU reset, a phone reclaiming memory) and
// gives back is made whole again from what is kept, without the program knowing.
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

    applyViewport: function () {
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

    // Makes the context; on failure returns what failed, in words, and leaves gl null.
    create: function (canvas, depth) {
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
    var gl = WebGL.gl;
    gl.clearColor(red, green, blue, alpha);
    gl.clearDepth(depth);
    gl.clear(mask);
  },
  WebGLViewport__deps: ['$WebGL'],
  WebGLViewport: function (x, y, width, height) {
    WebGL.viewport = [x, y, width, height];
    WebGL.applyViewport();
  },
  WebGLDraw__deps: ['$WebGL'],
  WebGLDraw: function (vertices, count, state) {
    var gl = WebGL.gl;
    var s = state >> 2;
    HEAP32[s] ? gl.enable(gl.BLEND) : gl.disable(gl.BLEND);
    HEAP32[s + 1] ? gl.enable(gl.DEPTH_TEST) : gl.disable(gl.DEPTH_TEST);
    gl.depthFunc(HEAPU32[s + 2]);
    gl.blendFunc(HEAPU32[s + 3], HEAPU32[s + 4]);
    gl.uniform1f(WebGL.fogDensity, HEAP32[s + 5] ? HEAPF32[s + 6] : 0);
    gl.uniform3f(WebGL.fogColor, HEAPF32[s + 7], HEAPF32[s + 8], HEAPF32[s + 9]);
    gl.bufferData(
      gl.ARRAY_BUFFER,
      HEAPF32.subarray(vertices >> 2, (vertices >> 2) + count * 9),
      gl.STREAM_DRAW,
    );
    gl.drawArrays(gl.TRIANGLES, 0, count);
  },
});
