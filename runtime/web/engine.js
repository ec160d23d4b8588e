// The Flash emulation runtime's page glue; completed with the runtime.
