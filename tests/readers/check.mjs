// Reads every Parquet file that the CLI tests kept, with two readers that
// share nothing with samplerows: DuckDB and hyparquet. Each <name>.parquet has
// a <name>.json beside it that says what the file must hold:
//   {"rows": N, "rowGroups": [rows per group], "rowGroupCount": G,
//    "dataPages": {"id": [values per page], "sport": [...], "food": [...]},
//    "batchRows": [first, second, later]}
// Everything but "rows" is optional. Row n holds (n, "ice hockey", "pizza").
// Usage: node check.mjs <directory>
import { readdirSync, readFileSync, statSync } from 'node:fs'
import { join } from 'node:path'

import { DuckDBInstance } from '@duckdb/node-api'
import { asyncBufferFromFile, parquetMetadataAsync, parquetRead, readColumnIndex, readOffsetIndex } from 'hyparquet'
import { compressors } from 'hyparquet-compressors'
import { deserializeTCompactProtocol } from 'hyparquet/src/thrift.js'

const SPORT = 'ice hockey'
const FOOD = 'pizza'
const CREATED_BY = 'samplerows version 0.1.0'
const ROOT_NAME = 'schema'
const COLUMNS = [
  { name: 'id', type: 'INT32', dictionary: false },
  { name: 'sport', type: 'BYTE_ARRAY', dictionary: true },
  { name: 'food', type: 'BYTE_ARRAY', dictionary: true },
]
const PLAIN_ENCODINGS = ['RLE', 'BIT_PACKED', 'PLAIN']
const DICTIONARY_ENCODINGS = ['RLE', 'BIT_PACKED', 'PLAIN', 'PLAIN_DICTIONARY', 'RLE_DICTIONARY']

// The Thrift field ids that must be present, and no others.
const FIELDS = {
  fileMetaData: [1, 2, 3, 4, 6],
  rootElement: [3, 4, 5],
  plainElement: [1, 2, 3, 4, 7, 8, 9],
  textElement: [1, 2, 3, 4, 6, 7, 8, 9, 10],
  rowGroup: [1, 2, 3],
  columnChunk: [2, 3, 4, 5, 6, 7],
  plainColumnMetaData: [1, 2, 3, 4, 5, 6, 7, 9, 12],
  dictionaryColumnMetaData: [1, 2, 3, 4, 5, 6, 7, 9, 11, 12],
  statistics: [1, 2, 3, 5, 6],
  columnIndex: [1, 2, 3, 4],
  offsetIndex: [1],
  pageLocation: [1, 2, 3],
}

// hyparquet decodes the values of a row group in windows of this many rows.
const READ_WINDOW = 4_000_000

/** Collects the problems of one file; a file passes when there are none. */
class Findings {
  constructor() {
    this.problems = []
  }
  fail(message) {
    this.problems.push(message)
  }
  equal(actual, expected, what) {
    const a = JSON.stringify(actual, jsonSafe)
    const e = JSON.stringify(expected, jsonSafe)
    if (a !== e) this.fail(`${what}: got ${a}, expected ${e}`)
  }
  check(condition, what) {
    if (!condition) this.fail(what)
  }
}

function jsonSafe(_key, value) {
  return typeof value === 'bigint' ? Number(value) : value
}

function sum(values) {
  return values.reduce((total, value) => total + value, 0)
}

function valueOf(column, row) {
  if (column === 'id') return row
  return column === 'sport' ? SPORT : FOOD
}

/** The field ids present in a struct decoded by hyparquet's Thrift reader. */
function fieldIds(struct) {
  return Object.keys(struct)
    .filter(key => key.startsWith('field_') && struct[key] !== undefined)
    .map(key => Number(key.slice(6)))
    .sort((a, b) => a - b)
}

/** A DataReader over bytes [start, end) of the file. */
async function readerAt(file, start, end) {
  const bytes = await file.slice(start, end)
  return { view: new DataView(bytes), offset: 0 }
}

async function rawStruct(file, start, end) {
  return deserializeTCompactProtocol(await readerAt(file, start, end))
}

/** Row groups closed during the appends hold whole row batches; only the last may end elsewhere. */
function checkRowGroupCounts(rowsPerGroup, expectation, findings, reader) {
  findings.equal(sum(rowsPerGroup), expectation.rows, `${reader}: rows in the row groups`)
  if (expectation.rowGroups) findings.equal(rowsPerGroup, expectation.rowGroups, `${reader}: rows per row group`)
  if (expectation.rowGroupCount !== undefined) {
    findings.equal(rowsPerGroup.length, expectation.rowGroupCount, `${reader}: row groups`)
  }
  if (expectation.batchRows) {
    const [first, second, later] = expectation.batchRows
    rowsPerGroup.slice(0, -1).forEach((rows, g) => {
      const leading = g === 0 ? first + second : 0
      const whole = rows >= leading && (rows - leading) % later === 0
      findings.check(whole, `${reader}: row group ${g} holds ${rows} rows, not whole batches`)
    })
  }
}

// ---------------------------------------------------------------------------
// hyparquet: footer, column chunks, offset and column indexes, values

async function checkWithHyparquet(path, expectation, findings) {
  const size = statSync(path).size
  const file = await asyncBufferFromFile(path)
  findings.equal(new TextDecoder().decode(await file.slice(0, 4)), 'PAR1', 'leading magic')
  const metadata = await parquetMetadataAsync(file)
  const footerStart = size - 8 - metadata.metadata_length
  const raw = await rawStruct(file, footerStart, size - 8)

  findings.equal(fieldIds(raw), FIELDS.fileMetaData, 'footer fields')
  raw.field_2.forEach((element, i) => {
    const leaf = COLUMNS[i - 1]
    const expected = i === 0 ? FIELDS.rootElement : leaf?.dictionary ? FIELDS.textElement : FIELDS.plainElement
    findings.equal(fieldIds(element), expected, `schema element ${i} fields`)
  })
  findings.equal(metadata.version, 1, 'version')
  findings.equal(metadata.created_by, CREATED_BY, 'created_by')
  findings.equal(Number(metadata.num_rows), expectation.rows, 'num_rows')
  checkSchema(metadata.schema, findings)
  const groups = metadata.row_groups
  checkRowGroupCounts(groups.map(g => Number(g.num_rows)), expectation, findings, 'hyparquet')

  // Chunks follow one another from offset 4; then come all column indexes,
  // all offset indexes and the footer, back to back.
  const layout = { offset: 4, columnIndexes: [], offsetIndexes: [], pages: { id: [], sport: [], food: [] } }
  let groupStart = 0
  for (const [g, group] of groups.entries()) {
    const groupRows = Number(group.num_rows)
    findings.equal(fieldIds(raw.field_4[g]), FIELDS.rowGroup, `row group ${g} fields`)
    findings.equal(group.columns.length, COLUMNS.length, `row group ${g} columns`)
    let uncompressed = 0
    for (const [c, column] of COLUMNS.entries()) {
      const chunk = group.columns[c]
      const where = `row group ${g} ${column.name}`
      if (!chunk?.meta_data) {
        findings.fail(`${where}: no column metadata`)
        continue
      }
      const context = { file, metadata, column, c, chunk, groupStart, groupRows, where, findings }
      checkChunkMetadata(context, raw.field_4[g].field_1[c], layout.offset)
      const counts = await checkOffsetIndex(context)
      await checkColumnIndex(context, counts)
      await checkValues(context, counts)
      layout.pages[column.name].push(...counts)
      layout.columnIndexes.push([Number(chunk.column_index_offset), chunk.column_index_length])
      layout.offsetIndexes.push([Number(chunk.offset_index_offset), chunk.offset_index_length])
      layout.offset += Number(chunk.meta_data.total_compressed_size)
      uncompressed += Number(chunk.meta_data.total_uncompressed_size)
    }
    findings.equal(Number(group.total_byte_size), uncompressed, `row group ${g} total_byte_size`)
    groupStart += groupRows
  }
  if (expectation.dataPages) {
    for (const { name } of COLUMNS) {
      findings.equal(layout.pages[name], expectation.dataPages[name], `${name} values per data page`)
    }
  }
  let offset = layout.offset
  for (const [kind, regions] of [['column', layout.columnIndexes], ['offset', layout.offsetIndexes]]) {
    for (const [start, length] of regions) {
      findings.equal(start, offset, `${kind} index offset`)
      offset = start + length
    }
  }
  findings.equal(footerStart, offset, 'footer offset')
}

function checkSchema(schema, findings) {
  findings.equal(schema.length, 4, 'schema elements')
  const [root, ...leaves] = schema
  findings.equal([root.name, root.type, root.repetition_type, root.num_children], [ROOT_NAME, undefined, 'REQUIRED', 3],
    'root element')
  for (const [i, column] of COLUMNS.entries()) {
    const leaf = leaves[i] ?? {}
    findings.equal(
      [leaf.name, leaf.type, leaf.repetition_type, leaf.num_children, leaf.type_length, leaf.scale, leaf.precision,
        leaf.field_id, leaf.converted_type, leaf.logical_type],
      [column.name, column.type, 'REQUIRED', undefined, 0, 0, 0, 0,
        ...(column.dictionary ? ['UTF8', { type: 'STRING' }] : [undefined, undefined])],
      `schema element ${column.name}`)
  }
}

function checkChunkMetadata({ column, chunk, groupStart, groupRows, where, findings }, rawChunk, offset) {
  const meta = chunk.meta_data
  findings.equal(fieldIds(rawChunk), FIELDS.columnChunk, `${where} chunk fields`)
  const metaFields = column.dictionary ? FIELDS.dictionaryColumnMetaData : FIELDS.plainColumnMetaData
  findings.equal(fieldIds(rawChunk.field_3), metaFields, `${where} column metadata fields`)
  findings.equal(fieldIds(rawChunk.field_3.field_12 ?? {}), FIELDS.statistics, `${where} statistics fields`)
  findings.equal([meta.path_in_schema, meta.type, meta.codec, Number(meta.num_values)],
    [[column.name], column.type, 'SNAPPY', groupRows], `${where} path, type, codec, num_values`)
  findings.equal(meta.encodings, column.dictionary ? DICTIONARY_ENCODINGS : PLAIN_ENCODINGS, `${where} encodings`)
  findings.equal(Number(chunk.file_offset), offset, `${where} file_offset`)
  if (column.dictionary) {
    findings.equal(Number(meta.dictionary_page_offset), offset, `${where} dictionary_page_offset`)
    findings.check(Number(meta.data_page_offset) > offset, `${where}: no dictionary page before the data pages`)
  } else {
    findings.equal(Number(meta.data_page_offset), offset, `${where} data_page_offset`)
  }
  const min = valueOf(column.name, groupStart)
  const max = valueOf(column.name, groupStart + groupRows - 1)
  const stats = meta.statistics ?? {}
  findings.equal([stats.min, stats.max, stats.min_value, stats.max_value, Number(stats.null_count)],
    [min, max, min, max, 0], `${where} statistics`)
}

/** Checks the chunk's offset index and returns the number of values of each data page. */
async function checkOffsetIndex({ file, chunk, groupRows, where, findings }) {
  const start = Number(chunk.offset_index_offset)
  const end = start + chunk.offset_index_length
  const raw = await rawStruct(file, start, end)
  findings.equal(fieldIds(raw), FIELDS.offsetIndex, `${where} offset index fields`)
  const locations = readOffsetIndex(await readerAt(file, start, end)).page_locations
  findings.check(locations.length > 0, `${where}: no page locations`)
  const counts = []
  let offset = Number(chunk.meta_data.data_page_offset)
  for (const [p, location] of locations.entries()) {
    findings.equal(fieldIds(raw.field_1[p]), FIELDS.pageLocation, `${where} page location ${p} fields`)
    findings.equal(Number(location.offset), offset, `${where} page ${p} offset`)
    if (p === 0) findings.equal(Number(location.first_row_index), 0, `${where} first_row_index of page 0`)
    offset = Number(location.offset) + location.compressed_page_size
    const next = p + 1 < locations.length ? Number(locations[p + 1].first_row_index) : groupRows
    counts.push(next - Number(location.first_row_index))
  }
  const chunkEnd = Number(chunk.file_offset) + Number(chunk.meta_data.total_compressed_size)
  findings.equal(offset, chunkEnd, `${where} end of the last page`)
  findings.check(counts.every(n => n > 0), `${where}: empty pages in the offset index ${JSON.stringify(counts)}`)
  return counts
}

async function checkColumnIndex({ file, metadata, column, c, chunk, groupStart, where, findings }, counts) {
  const start = Number(chunk.column_index_offset)
  const end = start + chunk.column_index_length
  findings.equal(fieldIds(await rawStruct(file, start, end)), FIELDS.columnIndex, `${where} column index fields`)
  const index = readColumnIndex(await readerAt(file, start, end), metadata.schema[c + 1])
  findings.equal(index.null_pages, counts.map(() => false), `${where} null_pages`)
  findings.equal(index.boundary_order, 'UNORDERED', `${where} boundary_order`)
  const mins = []
  const maxes = []
  let row = groupStart
  for (const count of counts) {
    mins.push(valueOf(column.name, row))
    maxes.push(valueOf(column.name, row + count - 1))
    row += count
  }
  findings.equal(index.min_values, mins, `${where} column index min_values`)
  findings.equal(index.max_values, maxes, `${where} column index max_values`)
}

/** Decodes the chunk page by page, compares every value and the pages with the offset index. */
async function checkValues({ file, metadata, column, groupStart, groupRows, where, findings }, counts) {
  const pages = []
  let decoded = 0
  let wrong = 0
  for (let start = groupStart; start < groupStart + groupRows; start += READ_WINDOW) {
    await parquetRead({
      file,
      metadata,
      compressors,
      columns: [column.name],
      rowStart: start,
      rowEnd: Math.min(start + READ_WINDOW, groupStart + groupRows),
      onPage({ pathInSchema, columnData, rowStart, rowEnd }) {
        if (pathInSchema[0] !== column.name) return
        if (pages.length && pages[pages.length - 1][0] === rowStart) return // seen in the previous window
        pages.push([rowStart, rowEnd])
        if (columnData.length !== rowEnd - rowStart) wrong++
        for (let i = 0; i < columnData.length; i++) {
          if (columnData[i] !== valueOf(column.name, rowStart + i)) wrong++
        }
        decoded += columnData.length
      },
    })
  }
  findings.equal(wrong, 0, `${where}: values that differ`)
  findings.equal(decoded, groupRows, `${where}: values decoded`)
  findings.equal(pages.map(([rowStart, rowEnd]) => rowEnd - rowStart), counts, `${where}: data pages decoded`)
}

// ---------------------------------------------------------------------------
// DuckDB: values, file metadata, schema, column chunks

async function checkWithDuckDB(connection, path, expectation, findings) {
  const file = `'${path.replaceAll("'", "''")}'`
  const query = async sql => (await connection.runAndReadAll(sql)).getRowObjectsJS()
  const num = value => (value === null ? null : Number(value))
  const rows = expectation.rows

  const columns = await query(`DESCRIBE SELECT * FROM read_parquet(${file})`)
  findings.equal(columns.map(c => [c.column_name, c.column_type]),
    [['id', 'INTEGER'], ['sport', 'VARCHAR'], ['food', 'VARCHAR']], 'columns')

  const [values] = await query(`
    SELECT count(*) AS n,
           count(*) FILTER (WHERE id IS DISTINCT FROM file_row_number) AS bad_id,
           count(*) FILTER (WHERE sport IS DISTINCT FROM '${SPORT}') AS bad_sport,
           count(*) FILTER (WHERE food IS DISTINCT FROM '${FOOD}') AS bad_food,
           coalesce(sum(id::HUGEINT), 0) AS id_sum
    FROM read_parquet(${file}, file_row_number = true)`)
  findings.equal(num(values.n), rows, 'rows read')
  findings.equal([values.bad_id, values.bad_sport, values.bad_food].map(num), [0, 0, 0],
    'values that differ (id, sport, food)')
  findings.equal(BigInt(values.id_sum), (BigInt(rows) * BigInt(rows - 1)) / 2n, 'sum of the ids')

  const [fileMeta] = await query(`SELECT * FROM parquet_file_metadata(${file})`)
  findings.equal([fileMeta.created_by, num(fileMeta.num_rows), num(fileMeta.format_version)], [CREATED_BY, rows, 1],
    'file metadata')

  const schema = await query(`SELECT * FROM parquet_schema(${file})`)
  findings.equal(
    schema.map(e => [e.name, e.type, e.repetition_type, num(e.num_children), e.converted_type, e.logical_type,
      num(e.type_length), num(e.scale), num(e.precision), num(e.field_id)]),
    [[ROOT_NAME, null, 'REQUIRED', 3, null, null, null, null, null, null],
      ['id', 'INT32', 'REQUIRED', null, null, null, 0, 0, 0, 0],
      ['sport', 'BYTE_ARRAY', 'REQUIRED', null, 'UTF8', 'StringType()', 0, 0, 0, 0],
      ['food', 'BYTE_ARRAY', 'REQUIRED', null, 'UTF8', 'StringType()', 0, 0, 0, 0]],
    'schema')

  const chunks = await query(`SELECT * FROM parquet_metadata(${file}) ORDER BY row_group_id, column_id`)
  findings.equal(chunks.length, num(fileMeta.num_row_groups) * COLUMNS.length, 'column chunks')
  const rowsPerGroup = []
  let groupStart = 0
  let offset = 4
  for (const [i, chunk] of chunks.entries()) {
    const column = COLUMNS[i % COLUMNS.length]
    const where = `row group ${chunk.row_group_id} ${column.name}`
    const groupRows = num(chunk.row_group_num_rows)
    if (i % COLUMNS.length === 0) rowsPerGroup.push(groupRows)
    findings.equal([chunk.path_in_schema, chunk.type, chunk.compression, num(chunk.num_values)],
      [column.name, column.type, 'SNAPPY', groupRows], `${where} path, type, codec, num_values`)
    findings.equal(chunk.encodings.split(', '), column.dictionary ? DICTIONARY_ENCODINGS : PLAIN_ENCODINGS,
      `${where} encodings`)
    const min = String(valueOf(column.name, groupStart))
    const max = String(valueOf(column.name, groupStart + groupRows - 1))
    findings.equal([chunk.stats_min, chunk.stats_max, chunk.stats_min_value, chunk.stats_max_value,
      num(chunk.stats_null_count)], [min, max, min, max, 0], `${where} statistics`)
    // Each chunk starts where the previous one ended, a dictionary page first.
    findings.equal(chunk.dictionary_page_offset === null, !column.dictionary, `${where} has no dictionary page`)
    const chunkStart = num(column.dictionary ? chunk.dictionary_page_offset : chunk.data_page_offset)
    findings.equal(chunkStart, offset, `${where} first page offset`)
    offset = chunkStart + num(chunk.total_compressed_size)
    if (i % COLUMNS.length === COLUMNS.length - 1) groupStart += groupRows
  }
  checkRowGroupCounts(rowsPerGroup, expectation, findings, 'duckdb')
}

// ---------------------------------------------------------------------------

async function checkFile(connection, dir, base, names) {
  const findings = new Findings()
  if (!names.includes(`${base}.parquet`)) {
    findings.fail('expectation without a Parquet file')
    return findings
  }
  if (!names.includes(`${base}.json`)) {
    findings.fail('Parquet file without an expectation')
    return findings
  }
  const path = join(dir, `${base}.parquet`)
  const expectation = JSON.parse(readFileSync(join(dir, `${base}.json`), 'utf8'))
  // Each reader reports under its own name; one failing does not stop the other.
  for (const [reader, check] of [
    ['hyparquet', () => checkWithHyparquet(path, expectation, findings)],
    ['duckdb', () => checkWithDuckDB(connection, path, expectation, findings)],
  ]) {
    const before = findings.problems.length
    try {
      await check()
    } catch (error) {
      findings.fail(String(error.stack ?? error).split('\n').slice(0, 2).join(' '))
    }
    for (let i = before; i < findings.problems.length; i++) findings.problems[i] = `${reader}: ${findings.problems[i]}`
  }
  return findings
}

async function main() {
  const dir = process.argv[2]
  if (!dir) {
    console.error('usage: node check.mjs <directory>')
    process.exit(2)
  }
  let names = []
  try {
    names = readdirSync(dir).filter(name => /\.(parquet|json)$/.test(name))
  } catch (error) {
    console.log(`cannot read ${dir}: ${error.message}`)
  }
  const bases = [...new Set(names.map(name => name.replace(/\.(parquet|json)$/, '')))].sort()
  const instance = await DuckDBInstance.create(':memory:')
  const connection = await instance.connect()
  let passed = 0
  let failed = 0
  for (const base of bases) {
    const { problems } = await checkFile(connection, dir, base, names)
    if (problems.length === 0) {
      passed++
      console.log(`ok ${base}`)
    } else {
      failed++
      console.log(`FAIL ${base}`)
      for (const problem of problems.slice(0, 20)) console.log(`  ${problem}`)
      if (problems.length > 20) console.log(`  ... and ${problems.length - 20} more`)
    }
  }
  connection.closeSync()
  instance.closeSync()
  if (bases.length === 0) console.log(`no Parquet files in ${dir}`)
  console.log(`${passed} passed, ${failed} failed`)
  process.exit(failed > 0 || bases.length === 0 ? 1 : 0)
}

await main()
