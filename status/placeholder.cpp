// placeholder until this layer is built
