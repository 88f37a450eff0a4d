// The WebGL back end of cubewalk's page: one context on the page's canvas, one shader program
// with exponential fog, and the three operations the fixed-function layer (fixed_function.cc)
// asks for: a clear, a viewport and one draw of a batch of clip-space triangles.
mergeInto(LibraryManager.library, {
  $WebGL: {
    gl: null,
    fogDensity: null,
    fogColor: null,
    // Device pixels per window pixel: the program counts its viewport in the window's pixels
    // (CSS pixels), the canvas draws devicePixelRatio times as many. The toolkit sets it.
    scale: 1,

    // Makes the context; on failure returns what failed, in words, and leaves gl null.
    create: function(canvas, depth) {
      var gl = canvas.getContext('webgl', {
        alpha: false, depth: depth, stencil: false, antialias: false,
      });
      if (!gl) return 'WebGL is not available in this browser';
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
      var stages = [['vertex', gl.VERTEX_SHADER, vertexShader],
                    ['fragment', gl.FRAGMENT_SHADER, fragmentShader]];
      for (var i = 0; i < stages.length; ++i) {
        var shader = gl.createShader(stages[i][1]);
        gl.shaderSource(shader, stages[i][2]);
        gl.compileShader(shader);
        if (!gl.getShaderParameter(shader, gl.COMPILE_STATUS)) {
          return 'the ' + stages[i][0] + ' shader did not compile: ' +
                 (gl.getShaderInfoLog(shader) || '(no log)').trim();
        }
        gl.attachShader(program, shader);
      }
      ['position', 'color', 'eyeDistance'].forEach(function(name, index) {
        gl.bindAttribLocation(program, index, name);
        gl.enableVertexAttribArray(index);
      });
      gl.linkProgram(program);
      if (!gl.getProgramParameter(program, gl.LINK_STATUS)) {
        return 'the shader program did not link: ' +
               (gl.getProgramInfoLog(program) || '(no log)').trim();
      }
      gl.useProgram(program);
      WebGL.fogDensity = gl.getUniformLocation(program, 'fogDensity');
      WebGL.fogColor = gl.getUniformLocation(program, 'fogColor');
      gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer());
      var stride = 36;  // a WebGLVertex
      gl.vertexAttribPointer(0, 4, gl.FLOAT, false, stride, 0);
      gl.vertexAttribPointer(1, 4, gl.FLOAT, false, stride, 16);
      gl.vertexAttribPointer(2, 1, gl.FLOAT, false, stride, 32);
      WebGL.gl = gl;
      return null;
    },
  },

  WebGLClear__deps: ['$WebGL'],
  WebGLClear: function(mask, red, green, blue, alpha, depth) {
    var gl = WebGL.gl;
    gl.clearColor(red, green, blue, alpha);
    gl.clearDepth(depth);
    gl.clear(mask);
  },
  WebGLViewport__deps: ['$WebGL'],
  WebGLViewport: function(x, y, width, height) {
    var s = WebGL.scale;
    WebGL.gl.viewport(Math.round(x * s), Math.round(y * s), Math.round(width * s),
                      Math.round(height * s));
  },
  WebGLDraw__deps: ['$WebGL'],
  WebGLDraw: function(vertices, count, state) {
    var gl = WebGL.gl;
    var s = state >> 2;
    HEAP32[s] ? gl.enable(gl.BLEND) : gl.disable(gl.BLEND);
    HEAP32[s + 1] ? gl.enable(gl.DEPTH_TEST) : gl.disable(gl.DEPTH_TEST);
    gl.depthFunc(HEAPU32[s + 2]);
    gl.blendFunc(HEAPU32[s + 3], HEAPU32[s + 4]);
    gl.uniform1f(WebGL.fogDensity, HEAP32[s + 5] ? HEAPF32[s + 6] : 0);
    gl.uniform3f(WebGL.fogColor, HEAPF32[s + 7], HEAPF32[s + 8], HEAPF32[s + 9]);
    gl.bufferData(gl.ARRAY_BUFFER, HEAPF32.subarray(vertices >> 2, (vertices >> 2) + count * 9),
                  gl.STREAM_DRAW);
    gl.drawArrays(gl.TRIANGLES, 0, count);
  },
});
