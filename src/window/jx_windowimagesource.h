// The image source of the style code: a node's style images come from the
// host's image cache or, when not there yet, from an asynchronous load of
// the platform's loads, whose answer reaches the node's record on the
// pre-render thread. The window layer installs it once when it starts.
#ifndef JX_WINDOWIMAGESOURCE_H
#define JX_WINDOWIMAGESOURCE_H

// Installs the source into the scene graph and the render-command hook into
// the platform loads. Safe to call more than once.
void JxWindowInstallImageSource();

#endif  // JX_WINDOWIMAGESOURCE_H
