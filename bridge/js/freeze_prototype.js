// Prototype freezing is switched off for this shell, so this slot of the bridge
// block holds no code; it stays a file of its own so the block keeps one fixed shape.
