// The core library is made of the subsystem libraries linked into it whole.
